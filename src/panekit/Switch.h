#pragma once

#include <QAbstractButton>

namespace panekit {

// An on/off switch: a painted track with a knob, checkable, operated by click or the space bar.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace panekit

#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace panekit {

// A symbol 20 wide in its own colour, then a plain text label, centred on one line.
class IconLabelView : public QWidget {
    Q_OBJECT
public:
    IconLabelView(const QString& icon, const QString& label, const QColor& iconColour,
                  QWidget* parent = nullptr);

    QLabel& icon() const { return *icon_; }
    QLabel& label() const { return *label_; }

private:
    QLabel* icon_;
    QLabel* label_;
};

} // namespace panekit

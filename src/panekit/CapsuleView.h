#pragma once

#include <QColor>
#include <QWidget>

namespace panekit {

// A short label in a tinted, outlined shape: a capsule with round ends, or a rectangle with
// corners of radius 5. It keeps its own size and neither stretches nor shrinks.
class CapsuleView : public QWidget {
    Q_OBJECT
public:
    enum class Shape { Capsule, RoundedRectangle };

    CapsuleView(const QString& label, const QColor& colour, Shape shape = Shape::Capsule,
                QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMargins padding() const;

    QString label_;
    QColor colour_;
    Shape shape_;
};

} // namespace panekit

#include "deskkit/RatingIndicator.h"

#include <QMouseEvent>
#include <QPainter>

namespace deskkit {

namespace {
constexpr int starWidth = 16;
}

RatingIndicator::RatingIndicator(QWidget* parent)
    : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Rating"));
}

void RatingIndicator::setValue(int value) {
    value = qBound(0, value, maximum);
    if (value == value_) return;
    value_ = value;
    update();
}

void RatingIndicator::setFillColor(const QColor& color) {
    fill_ = color;
    update();
}

int RatingIndicator::levelAt(int x) const {
    return qBound(1, x / starWidth + 1, maximum);
}

QSize RatingIndicator::sizeHint() const {
    return {starWidth * maximum + 2, starWidth + 6};
}

void RatingIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font = painter.font();
    font.setPixelSize(starWidth - 2);
    painter.setFont(font);
    const QColor filled = fill_.isValid() ? fill_ : palette().color(QPalette::WindowText);
    const QColor empty = palette().color(QPalette::PlaceholderText);
    for (int star = 0; star < maximum; ++star) {
        painter.setPen(star < value_ ? filled : empty);
        painter.drawText(QRect(star * starWidth, 0, starWidth, height()), Qt::AlignCenter,
                         QString(star < value_ ? QChar(0x2605) : QChar(0x2606)));
    }
}

void RatingIndicator::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const int level = levelAt(int(event->position().x()));
    setValue(level == value_ ? 0 : level);
    emit valueEdited(value_);
}

} // namespace deskkit

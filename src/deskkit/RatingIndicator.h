#pragma once

#include <QColor>
#include <QWidget>

namespace deskkit {

// Five stars showing a level from 0 to 5. Clicking a star chooses its level; clicking the star
// of the current level clears it.
class RatingIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximum = 5;

    explicit RatingIndicator(QWidget* parent = nullptr);

    int value() const { return value_; }
    void setValue(int value); // clamped to 0…5; does not emit
    // The filled stars' colour; invalid: the palette's text colour.
    void setFillColor(const QColor& color);
    QColor fillColor() const { return fill_; }

    // The level a click at x (in the widget) chooses.
    int levelAt(int x) const;

    QSize sizeHint() const override;

signals:
    void valueEdited(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int value_ = 0;
    QColor fill_;
};

} // namespace deskkit

#pragma once

#include <QGraphicsEffect>

#include <chrono>

class QTimer;
class QVariantAnimation;

namespace panekit {

// Draws the widget scaled about its centre. A second after it comes on screen (when it stays
// that long) the widget pops, growing to the scale given and back, on its first such appearance
// and every fourth after it: appearances 1, 5, 9 and so on.
class PopEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    // Sets itself on the widget, which owns it. displayEvery is kept, but the count of
    // appearances from one pop to the next is fixed at four.
    PopEffect(QWidget& widget, double scale, int displayEvery,
              std::chrono::milliseconds wait = std::chrono::seconds(1));

    double currentScale() const { return animatingScale_; }
    int displayEvery() const { return displayEvery_; }

signals:
    void popped();

protected:
    void draw(QPainter* painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void waited();

    double scale_;
    int displayEvery_;
    double animatingScale_ = 1.0;
    int displayNum_ = 0;
    QTimer* wait_;
    QVariantAnimation* animation_;
    QWidget& widget_;
};

// Puts a pop on the widget, replacing any effect it had.
PopEffect* pop(QWidget& widget, double scale, int displayEvery);

} // namespace panekit

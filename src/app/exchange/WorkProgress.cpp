#include "app/exchange/WorkProgress.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace app {

namespace {

// How often the window is drawn during the work: often enough that the count moves smoothly,
// rarely enough that the drawing costs the work little.
constexpr qint64 drawEveryMs = 40;
// The bar's steps: a QProgressBar counts in int, a library's papers need not fit.
constexpr int barSteps = 1000;

} // namespace

WorkProgress::WorkProgress(const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , label_(new QLabel(this))
    , bar_(new QProgressBar(this)) {
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    // Room for two lines from the start: a text that grows while the work runs wraps rather
    // than asking for a wider window, which only a turn of the event loop would bring.
    setMinimumWidth(360);
    // Counts and our own words, never markup: read as written whatever a caller passes.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setMinimumHeight(2 * label_->fontMetrics().lineSpacing());
    bar_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar_);
}

void WorkProgress::step(const QString& text, qint64 done, qint64 total, Drawing drawing) {
    label_->setText(text);
    if (total > 0) {
        bar_->setRange(0, barSteps);
        bar_->setValue(int(std::clamp(done, qint64(0), total) * barSteps / total));
    } else {
        bar_->setRange(0, 0);
    }
    if (!isVisible()) {
        show();
        // On a real display the window manager maps the window some time after show(): drawing
        // before that draws nothing. Wait for it (bounded: a display without a window manager
        // may never say so), then draw, and so are the windows a panel covered.
        const QDeadlineTimer deadline(2000);
        while (!(windowHandle() && windowHandle()->isExposed()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(5);
        }
        draw(Drawing::EventLoop);
    } else if (due()) {
        draw(drawing);
    }
}

bool WorkProgress::due() const {
    return !isVisible() || sinceDrawn_.hasExpired(drawEveryMs);
}

// Never QGuiApplication::sync(): on X it runs the event loop with input included.
void WorkProgress::draw(Drawing drawing) {
    if (drawing == Drawing::EventLoop)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    else
        repaint(); // shown by now, so the drawing reaches the screen
    sinceDrawn_.start();
}

QString WorkProgress::text() const {
    return label_->text();
}

} // namespace app

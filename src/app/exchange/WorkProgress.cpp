#include "app/exchange/WorkProgress.h"

#include "common/ExchangeTexts.h"
#include "deskkit/QuitKeyWatch.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <utility>

namespace app {

namespace {

// How often the window is drawn during the work: often enough that the count moves smoothly,
// rarely enough that the drawing costs the work little.
constexpr qint64 drawEveryMs = 40;
// The bar's steps: a QProgressBar counts in int, a library's papers need not fit.
constexpr int barSteps = 1000;

// The work under way, and the quit asked meanwhile (main thread but for the flag).
int windowsShown = 0;
std::atomic<bool> quitWasAsked = false;
std::function<void()> quitAfterWork;
std::function<void()> quitCommand;

void runSoon(std::function<void()> quit) {
    if (quit) QMetaObject::invokeMethod(qApp, std::move(quit), Qt::QueuedConnection);
}

} // namespace

bool WorkProgress::isShowing() {
    return windowsShown > 0;
}

void WorkProgress::askToQuit(std::function<void()> quit) {
    if (windowsShown == 0) {
        runSoon(std::move(quit));
        return;
    }
    quitWasAsked = true;
    if (!quitAfterWork) quitAfterWork = std::move(quit);
}

bool WorkProgress::quitAsked() {
    return quitWasAsked.load();
}

void WorkProgress::setQuitCommand(std::function<void()> quit) {
    quitCommand = std::move(quit);
}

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
    ++windowsShown;
}

WorkProgress::~WorkProgress() {
    quitKey_.reset(); // no press is heard once the work is over
    if (--windowsShown > 0) return;
    quitWasAsked = false;
    runSoon(std::exchange(quitAfterWork, {}));
}

void WorkProgress::step(const QString& text, qint64 done, qint64 total, Drawing drawing) {
    label_->setText(quitAsked() ? common::texts::quittingAfterWork() : text);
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
        // Heard on its own thread, the press ends the work at its next step; the quit itself is
        // asked on the main thread, once the event loop turns.
        quitKey_ = std::make_unique<deskkit::QuitKeyWatch>(winId(), [] {
            quitWasAsked = true;
            QMetaObject::invokeMethod(
                qApp, [] { askToQuit(quitCommand); }, Qt::QueuedConnection);
        });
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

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

// How often the main thread comes back to its events during the work: often enough that the
// count moves smoothly, rarely enough that the drawing costs the work little.
constexpr qint64 turnEveryMs = 40;
// The bar's steps: a QProgressBar counts in int, a library's papers need not fit.
constexpr int barSteps = 1000;

} // namespace

WorkProgress::WorkProgress(const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , label_(new QLabel(this))
    , bar_(new QProgressBar(this)) {
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(360);
    bar_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar_);
}

void WorkProgress::step(const QString& text, qint64 done, qint64 total) {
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
            QGuiApplication::sync();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(5);
        }
        turnEventLoop();
    } else if (due()) {
        turnEventLoop();
    }
}

bool WorkProgress::due() const {
    return !isVisible() || sinceTurn_.hasExpired(turnEveryMs);
}

void WorkProgress::turnEventLoop() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QGuiApplication::sync();
    sinceTurn_.start();
}

QString WorkProgress::text() const {
    return label_->text();
}

} // namespace app

#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>

#include <exception>
#include <functional>
#include <optional>
#include <thread>

class QLabel;
class QProgressBar;

namespace app {

// A small window that says what long work over the library is doing now. It is application-modal
// and the main thread takes no input while the work runs, so nothing else is asked of the
// library meanwhile (the store's timers wait for it too); it has no close button: it goes when
// its owner destroys it.
class WorkProgress : public QDialog {
    Q_OBJECT
public:
    explicit WorkProgress(const QString& title, QWidget* parent = nullptr);

    // How a later step is drawn: by a turn of the event loop (input excluded), which draws every
    // window, or by painting this window alone, for work whose pending changes must not be
    // announced (nor closed as an undo step) before it ends, as a turn would.
    enum class Drawing { EventLoop, ThisWindow };

    // Shows the text over a bar at `done` of `total` (moving on its own while total is 0). The
    // first step shows the window and waits until the window system has shown it, drawn, so
    // call it before the work touches the library; a later one draws, as `drawing` says, when
    // the last drawing is a frame's time ago, so the count moves while the main thread works
    // between steps.
    void step(const QString& text, qint64 done = 0, qint64 total = 0,
              Drawing drawing = Drawing::EventLoop);
    // Whether a step now would be drawn: work of many small steps asks before it builds a text.
    bool due() const;
    QString text() const;

private:
    void draw(Drawing drawing);

    QLabel* label_;
    QProgressBar* bar_;
    QElapsedTimer sinceDrawn_;
};

// Runs the work on a thread of its own while the main thread goes on drawing the windows (input
// waits), and gives its result or throws its exception here.
template <class T> T runAside(const std::function<T()>& work) {
    std::optional<T> result;
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (failure) std::rethrow_exception(failure);
    return *std::move(result);
}

} // namespace app

#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QLabel;
class QProgressBar;

namespace deskkit {
class QuitKeyWatch;
}

namespace app {

// A small window that says what long work over the library is doing now. It is application-modal
// and the main thread takes no input while the work runs, so nothing else is asked of the
// library meanwhile (the store's timers wait for it too); it has no close button: it goes when
// its owner destroys it.
//
// A quit asked while such work runs is never dropped: the quit key pressed in the window is heard
// on a thread of its own (deskkit::QuitKeyWatch), and the application's other ways of quitting
// (the Quit command, the session's end, a signal) ask through askToQuit while isShowing. The
// work asks quitAsked between its steps and ends soon, taking back what it did; the window says
// the program is quitting; once the last progress window is gone, the quit goes on from the event
// loop.
class WorkProgress : public QDialog {
    Q_OBJECT
public:
    explicit WorkProgress(const QString& title, QWidget* parent = nullptr);
    ~WorkProgress() override;

    // Whether long work runs under a progress window now. Main thread.
    static bool isShowing();
    // A quit asked now: while work runs, `quit` is kept (the first one asked) and runs from the
    // event loop once the last progress window is gone; with no work, it runs from the event loop
    // at once. Main thread.
    static void askToQuit(std::function<void()> quit);
    // Whether a quit was asked during the work under way. Any thread.
    static bool quitAsked();
    // What the quit key pressed in a progress window asks: the application's Quit command.
    static void setQuitCommand(std::function<void()> quit);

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
    std::unique_ptr<deskkit::QuitKeyWatch> quitKey_; // from the first step on
};

// Runs the work on a thread of its own while the main thread goes on drawing the windows (input
// waits), and gives its result or throws its exception here. The application's quit ends every
// event loop, this wait's too, and so does a quit asked meanwhile (WorkProgress::quitAsked): then
// it gives nothing at once, and the work is left to end on its own (a read of a stalled file may
// never end), owning all it touches.
template <class T> std::optional<T> runAside(std::function<T()> work) {
    struct Shared {
        std::function<T()> work;
        std::optional<T> result;
        std::exception_ptr failure;
        std::mutex mutex;
        QEventLoop* waiting = nullptr; // while the wait goes on
        bool ended = false; // the work's end ended the wait
    };
    QEventLoop loop;
    const auto shared = std::make_shared<Shared>();
    shared->work = std::move(work);
    shared->waiting = &loop;
    std::thread([shared] {
        try {
            shared->result.emplace(shared->work());
        } catch (...) {
            shared->failure = std::current_exception();
        }
        const std::lock_guard lock(shared->mutex);
        if (shared->waiting)
            QMetaObject::invokeMethod(
                shared->waiting,
                [shared, loop = shared->waiting] {
                    shared->ended = true;
                    loop->quit();
                },
                Qt::QueuedConnection);
    }).detach();
    QTimer quitWatch;
    quitWatch.callOnTimeout([&loop] {
        if (WorkProgress::quitAsked()) loop.quit();
    });
    quitWatch.start(50);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    {
        const std::lock_guard lock(shared->mutex);
        shared->waiting = nullptr;
    }
    if (!shared->ended) return std::nullopt;
    if (shared->failure) std::rethrow_exception(shared->failure);
    return std::move(shared->result);
}

} // namespace app

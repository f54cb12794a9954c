#pragma once

#include <QDialog>
#include <QEventLoop>
#include <QMetaObject>

#include <exception>
#include <functional>
#include <optional>
#include <thread>

class QLabel;

namespace app {

// A small window that says what long work over the library is doing now. It is application-modal,
// so nothing else is asked of the library meanwhile (the store's timers wait for it too), and it
// has no close button: it goes when its owner destroys it.
class WorkProgress : public QDialog {
    Q_OBJECT
public:
    explicit WorkProgress(const QString& title, QWidget* parent = nullptr);

    // Shows the text and paints this window and the others at once, also when the main thread
    // goes on working right after. The first step shows the window and lets the windows settle
    // first, so call it before the work touches the library.
    void step(const QString& text);
    QString text() const;

private:
    QLabel* label_;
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

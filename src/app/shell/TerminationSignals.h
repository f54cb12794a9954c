#pragma once

#include <QObject>

#include <csignal>
#include <iterator>

class QSocketNotifier;

namespace app {

// SIGTERM, SIGINT and SIGHUP (the session's logout, `kill`, Ctrl+C in a terminal, the terminal
// closed or a session ended without a session manager) as a signal on the main thread, so that
// quitting saves the library as any other way of quitting does. The handler only writes the
// signal's number into a pipe that the event loop reads (the one thing a signal handler may
// safely do). A signal ignored when the object is made (as nohup starts a program) stays
// ignored. One object at a time; destroying it puts the earlier handlers back. SIGPIPE (the
// reader of the log gone) is ignored for good from the first one on: the write fails instead.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be set up (logged).
    bool isActive() const { return notifier_ != nullptr; }

    // Emits `received` for each signal caught and not told yet. The event loop calls it when one
    // comes; a wait that keeps the event loop from running calls it itself between its steps.
    void readPipe();
    // Whether a signal has been caught that readPipe has not told yet: work that keeps the event
    // loop from running for long (a restore's inserting) asks it between its steps, and ends
    // early so that the quit comes soon. False while no object is active.
    static bool pending();

signals:
    void received(int signalNumber);

private:
    static void handle(int signalNumber);

    static constexpr int caught_[] = {SIGTERM, SIGINT, SIGHUP};

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[std::size(caught_)] = {};
};

} // namespace app

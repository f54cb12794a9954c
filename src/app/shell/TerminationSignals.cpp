#include "app/shell/TerminationSignals.h"

#include "basekit/Loggers.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace app {

namespace {

std::atomic<int> writeEnd{-1};
std::atomic<int> readEnd{-1};

} // namespace

void TerminationSignals::handle(int signalNumber) {
    const int savedErrno = errno;
    const char byte = char(signalNumber);
    if (const int fd = writeEnd.load(); fd >= 0) {
        // A full pipe already holds a signal that has not been read: this one may be lost.
        const ssize_t written = ::write(fd, &byte, 1);
        (void)written;
    }
    errno = savedErrno;
}

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent) {
    // A write to a pipe nobody reads any more fails with an error instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        basekit::log::startup().error("Unable to catch termination signals");
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    writeEnd.store(pipe_[1]);
    readEnd.store(pipe_[0]);
    struct sigaction action = {};
    action.sa_handler = &TerminationSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(caught_); ++i) {
        sigaction(caught_[i], nullptr, &previous_[i]);
        // One the program was started ignoring stays ignored: nohup asks so of SIGHUP.
        if (previous_[i].sa_handler != SIG_IGN) sigaction(caught_[i], &action, nullptr);
    }
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
}

TerminationSignals::~TerminationSignals() {
    if (pipe_[0] < 0) return;
    for (std::size_t i = 0; i < std::size(caught_); ++i)
        sigaction(caught_[i], &previous_[i], nullptr);
    writeEnd.store(-1);
    readEnd.store(-1);
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationSignals::readPipe() {
    if (pipe_[0] < 0) return;
    char bytes[16];
    for (;;) {
        const ssize_t count = ::read(pipe_[0], bytes, sizeof bytes);
        if (count <= 0) break;
        for (ssize_t i = 0; i < count; ++i)
            emit received(int(bytes[i]));
    }
}

bool TerminationSignals::pending() {
    const int fd = readEnd.load();
    if (fd < 0) return false;
    pollfd waiting = {fd, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0;
}

} // namespace app

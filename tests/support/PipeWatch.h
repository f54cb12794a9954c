#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

// A watchdog over a named pipe that nothing may read: once the patience is over it opens the
// pipe's writing end, so a reader stuck opening it comes free and the test reports it instead
// of hanging.
class PipeWatch {
public:
    explicit PipeWatch(const QString& path)
        : path_(QFile::encodeName(path))
        , thread_([this] { watch(); }) {}
    ~PipeWatch() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    // True when a reader was waiting on the pipe.
    bool freedAReader() const { return freed_; }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) return;
        // Without a reader this fails, so a test that never opened the pipe is not counted.
        const int end = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
        if (end >= 0) {
            freed_ = true;
            ::close(end);
        }
    }

    QByteArray path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> freed_ = false;
    std::thread thread_;
};

} // namespace testsupport

#include "platform/log/Logger.h"

#include "platform/log/LogLine.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Qt's own handler writes and flushes each line by itself, about four microseconds a line; a
// restore logs a quarter of a million. This one formats lines as that one does (this Qt logs to
// stderr only: no journald, no syslog) and a writer thread writes them in batches, in the order
// they were logged, 64 KB or 5 ms at a time, so a crash loses at most those. Warnings and worse are
// written, after everything logged before them, before the call returns, so a fatal message's abort
// loses nothing. So is everything once a megabyte waits: a stderr nobody reads holds the program
// up, as it did, rather than filling memory. From exit on, and in a child forked without exec (it
// has no writer), every line goes out at once.
class StderrWriter {
public:
    // Never destroyed: static destructors may still log.
    static StderrWriter& instance() {
        static StderrWriter* const writer = new StderrWriter;
        return *writer;
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        StderrWriter& writer = instance();
        if (writer.defaultPattern_) {
            writer.append(type, [&](std::string& out) {
                return appendDefaultPatternLine(out, context.category, text);
            });
            return;
        }
        const QString formatted = qFormatLogMessage(type, context, text);
        if (formatted.isNull()) return; // a pattern that made nothing prints nothing
        writer.append(type, [&](std::string& out) {
            appendLine(out, formatted);
            return true;
        });
    }

    void finish() {
        std::unique_lock lock(mutex_);
        atOnce_ = true;
        writePending(lock);
    }

private:
    StderrWriter() {
        std::thread([this] { run(); }).detach();
        // The child gets the lock free, no batch of the parent's to wait for or write again.
        pthread_atfork([] { instance().mutex_.lock(); }, [] { instance().mutex_.unlock(); },
                       [] {
                           StderrWriter& writer = instance();
                           writer.pending_.clear();
                           writer.writing_ = false;
                           writer.atOnce_ = true;
                           writer.mutex_.unlock();
                       });
    }

    // Writes the line straight into the pending bytes, so a line costs no allocation of its own.
    template <class WriteLine> void append(QtMsgType type, const WriteLine& writeLine) {
        std::unique_lock lock(mutex_);
        const size_t before = pending_.size();
        if (!writeLine(pending_)) return;
        if (atOnce_ || type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg ||
            pending_.size() >= mostPending)
            writePending(lock);
        else if (before == 0 || (before < batchSize && pending_.size() >= batchSize))
            wake_.notify_one();
    }

    // Holds the lock throughout, so no line logged later can overtake these.
    void writePending(std::unique_lock<std::mutex>& lock) {
        written_.wait(lock, [this] { return !writing_; });
        writeAll(pending_);
        pending_.clear();
    }

    void run() {
        std::string batch;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !pending_.empty(); });
            // Waking for every few lines would cost more than writing them: gather a batch.
            wake_.wait_for(lock, gatherTime, [this] { return pending_.size() >= batchSize; });
            if (pending_.empty()) continue; // a warning took them
            batch.swap(pending_);
            writing_ = true;
            lock.unlock();
            writeAll(batch);
            batch.clear();
            lock.lock();
            writing_ = false;
            written_.notify_all();
        }
    }

    // A pipe keeps a write of at most PIPE_BUF bytes whole; a longer one can be split by another
    // process's write to the same pipe (a child forked without exec, a program started with our
    // stderr), cutting a line in two. So each write holds whole lines and at most that much, as
    // Qt's line-by-line writes did; only a line longer than that goes out alone.
    static void writeAll(const std::string& bytes) {
        for (size_t at = 0; at < bytes.size();) {
            size_t end = bytes.size();
            if (end - at > PIPE_BUF) {
                const size_t lastBreak = bytes.rfind('\n', at + PIPE_BUF - 1);
                end = lastBreak != std::string::npos && lastBreak >= at
                          ? lastBreak + 1
                          : std::min(bytes.find('\n', at), bytes.size() - 1) + 1;
            }
            if (!writeFully(bytes.data() + at, end - at)) return;
            at = end;
        }
    }

    static bool writeFully(const char* bytes, size_t size) {
        for (size_t at = 0; at < size;) {
            const ssize_t wrote = ::write(STDERR_FILENO, bytes + at, size - at);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return false; // stderr is gone: the lines are lost, as Qt's would be
            at += size_t(wrote);
        }
        return true;
    }

    static constexpr size_t batchSize = 64 * 1024;
    static constexpr auto gatherTime = std::chrono::milliseconds(5);
    static constexpr size_t mostPending = 1024 * 1024;

    // Qt reads the pattern from the environment once, as this does; the program sets none of
    // its own.
    const bool defaultPattern_ = qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN");
    std::mutex mutex_;
    std::condition_variable wake_;    // lines are pending, or a batch is
    std::condition_variable written_; // the writer's batch is out
    std::string pending_;
    bool writing_ = false;
    bool atOnce_ = false;
};

// Only over Qt's own handler: one installed before (a test's) stays.
void installStderrWriter() {
    // Installing none puts Qt's own back, so the second call answers with it.
    const QtMessageHandler current = qInstallMessageHandler(nullptr);
    const QtMessageHandler qtOwn = qInstallMessageHandler(current);
    if (current != qtOwn) return;
    StderrWriter::instance();
    std::atexit([] { StderrWriter::instance().finish(); });
    qInstallMessageHandler(&StderrWriter::handle);
}

// QLoggingCategory keeps a pointer to its name, so names and categories live for the process.
struct CategoryRegistry {
    CategoryRegistry() { installStderrWriter(); }

    QMutex mutex;
    std::map<QString, std::pair<std::unique_ptr<QByteArray>, std::unique_ptr<QLoggingCategory>>>
        byName;

    const QLoggingCategory* category(const QString& name) {
        QMutexLocker lock(&mutex);
        auto it = byName.find(name);
        if (it == byName.end()) {
            auto utf8 = std::make_unique<QByteArray>(name.toUtf8());
            auto category = std::make_unique<QLoggingCategory>(utf8->constData(), QtInfoMsg);
            it = byName.emplace(name, std::make_pair(std::move(utf8), std::move(category))).first;
        }
        return it->second.second.get();
    }
};

CategoryRegistry& registry() {
    static CategoryRegistry instance;
    return instance;
}

struct Captures {
    QMutex mutex;
    std::vector<LogCapture*> active;
};

Captures& captures() {
    static Captures instance;
    return instance;
}

const QLoggingCategory& asCategory(const void* handle) {
    return *static_cast<const QLoggingCategory*>(handle);
}

} // namespace

Logger::Logger(QString subsystem, QString category)
    : subsystem_(std::move(subsystem))
    , category_(std::move(category))
    , category_handle_(registry().category(subsystem_ + u'/' + category_)) {}

bool Logger::isEnabled(LogLevel level) const {
    const auto& category = asCategory(category_handle_);
    switch (level) {
    case LogLevel::Debug:
        return category.isDebugEnabled();
    case LogLevel::Info:
    case LogLevel::Default:
        return category.isInfoEnabled();
    case LogLevel::Error:
    case LogLevel::Fault:
        return category.isCriticalEnabled();
    }
    return false;
}

void Logger::write(LogLevel level, const LogMessage& message) const {
    if (isEnabled(level)) writeText(level, message.text());
}

void Logger::writeText(LogLevel level, const QString& text) const {
    if (!isEnabled(level)) return;
    const QMessageLogContext context(nullptr, 0, nullptr,
                                     asCategory(category_handle_).categoryName());
    switch (level) {
    case LogLevel::Debug:
        qt_message_output(QtDebugMsg, context, text);
        break;
    case LogLevel::Info:
    case LogLevel::Default:
        qt_message_output(QtInfoMsg, context, text);
        break;
    case LogLevel::Error:
    case LogLevel::Fault:
        qt_message_output(QtCriticalMsg, context, text);
        break;
    }
    auto& all = captures();
    QMutexLocker lock(&all.mutex);
    for (LogCapture* capture : all.active)
        capture->append({subsystem_, category_, level, text});
}

void Logger::debugCallStack() const {
    if (!isEnabled(LogLevel::Debug)) return;
    void* frames[128];
    const int count = backtrace(frames, 128);
    std::unique_ptr<char*, decltype(&free)> symbols(backtrace_symbols(frames, count), &free);
    for (int i = 0; symbols && i < count; ++i)
        writeText(LogLevel::Debug, QString::fromLocal8Bit(symbols.get()[i]));
}

struct LogCapture::State {
    mutable QMutex mutex;
    QList<LogRecord> records;
};

LogCapture::LogCapture()
    : state_(std::make_unique<State>()) {
    auto& all = captures();
    QMutexLocker lock(&all.mutex);
    all.active.push_back(this);
}

LogCapture::~LogCapture() {
    auto& all = captures();
    QMutexLocker lock(&all.mutex);
    std::erase(all.active, this);
}

QList<LogRecord> LogCapture::records() const {
    QMutexLocker lock(&state_->mutex);
    return state_->records;
}

QStringList LogCapture::texts(const QString& category) const {
    QStringList result;
    for (const auto& record : records())
        if (record.category == category) result << record.text;
    return result;
}

bool LogCapture::contains(const QString& text) const {
    for (const auto& record : records())
        if (record.text == text) return true;
    return false;
}

void LogCapture::clear() {
    QMutexLocker lock(&state_->mutex);
    state_->records.clear();
}

void LogCapture::append(const LogRecord& record) {
    QMutexLocker lock(&state_->mutex);
    state_->records.append(record);
}

} // namespace platform

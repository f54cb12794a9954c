#include "platform/log/Logger.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <execinfo.h>

#include <map>
#include <memory>
#include <vector>

namespace platform {

namespace {

// QLoggingCategory keeps a pointer to its name, so names and categories live for the process.
struct CategoryRegistry {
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

void Logger::write(LogLevel level, const QString& text) const {
    if (!isEnabled(level)) return;
    const auto& category = asCategory(category_handle_);
    QMessageLogger logger(nullptr, 0, nullptr, category.categoryName());
    const QByteArray utf8 = text.toUtf8();
    switch (level) {
    case LogLevel::Debug:
        logger.debug("%s", utf8.constData());
        break;
    case LogLevel::Info:
    case LogLevel::Default:
        logger.info("%s", utf8.constData());
        break;
    case LogLevel::Error:
    case LogLevel::Fault:
        logger.critical("%s", utf8.constData());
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
        debugPublic(QString::fromLocal8Bit(symbols.get()[i]));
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

#pragma once

#include "platform/log/LogText.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// The five levels of the system log; there is no separate warning level.
enum class LogLevel { Debug, Info, Default, Error, Fault };

struct LogRecord {
    QString subsystem;
    QString category;
    LogLevel level;
    QString text;
};

// One category logger of the process log. Records go to Qt's logging and to any active
// LogCapture. The Qt logging category is named "<subsystem>/<category>", so each printed line
// says where it came from and QT_LOGGING_RULES pick records by both, as in
// "org.lumetra.Lumetra/Networking.debug=true" or "*/Networking.debug=true".
// Debug records are off unless the rules enable them; every other level is on.
// Texts are always arguments, never formats: "%" and placeholders are written literally.
class Logger {
public:
    Logger(QString subsystem, QString category);

    const QString& subsystem() const { return subsystem_; }
    const QString& category() const { return category_; }
    bool isEnabled(LogLevel level) const;

    // A message at each level. A message takes outside text only through quotedForLog (see
    // LogMessage); there is no separate warning level.
    void debug(const LogMessage& message) const { write(LogLevel::Debug, message); }
    void info(const LogMessage& message) const { write(LogLevel::Info, message); }
    void log(const LogMessage& message) const { write(LogLevel::Default, message); }
    void error(const LogMessage& message) const { write(LogLevel::Error, message); }
    void fault(const LogMessage& message) const { write(LogLevel::Fault, message); }

    // Logs the current call stack at the debug level, innermost frame first, one record a frame.
    void debugCallStack() const;

    // Writes one record when its level is enabled.
    void write(LogLevel level, const LogMessage& message) const;

private:
    // Takes the text as it is: only write and debugCallStack, whose frames are our own
    // program's symbols, call it.
    void writeText(LogLevel level, const QString& text) const;

    QString subsystem_;
    QString category_;
    const void* category_handle_;
};

// Collects every record written while it exists, from any thread, in order. Tests read it.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<LogRecord> records() const;
    // The texts of the records of one category, in order.
    QStringList texts(const QString& category) const;
    bool contains(const QString& text) const;
    void clear();

private:
    friend class Logger;
    void append(const LogRecord& record);
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform

#pragma once

#include "platform/log/Logger.h"

// The process-wide category loggers. Each is made on first use with the main bundle's
// identifier as its subsystem ("Unknown Bundle" without one) and kept for the process.
namespace basekit::log {

// The subsystem every logger of the program names: the main bundle's identifier.
QString subsystem();

const platform::Logger& ui();
const platform::Logger& filing();
const platform::Logger& networking();
const platform::Logger& startup();
const platform::Logger& tearDown();
const platform::Logger& audio();
const platform::Logger& commandLine();

} // namespace basekit::log

// The function-style log objects of the same categories. Nothing logs through them; they are
// kept for callers of the older logging interface.
namespace basekit::oslog {

struct OSLog {
    QString subsystem;
    QString category;
};

const OSLog& ui();
const OSLog& filing();
const OSLog& networking();
const OSLog& startup();
const OSLog& tearDown();
const OSLog& audio();
const OSLog& commandLine();

} // namespace basekit::oslog

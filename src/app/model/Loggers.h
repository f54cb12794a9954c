#pragma once

#include "platform/log/Logger.h"

// The application module's own categories. Each is made on first use with the main bundle's
// identifier as its subsystem ("?" without one) and kept for the process.
namespace app::log {

const platform::Logger& backup();    // "Backup"
const platform::Logger& importing(); // "Importing"
const platform::Logger& migration(); // "Migration"

} // namespace app::log

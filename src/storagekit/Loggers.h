#pragma once

#include "basekit/Loggers.h"
#include "platform/log/Logger.h"

// "Core Data": everything that fetches, counts and saves in the library logs under it. Made on
// first use with the main bundle's identifier as its subsystem, kept for the process.
namespace storagekit::log {

const platform::Logger& coreData();

} // namespace storagekit::log

namespace storagekit::oslog {

const basekit::oslog::OSLog& coreData();

} // namespace storagekit::oslog

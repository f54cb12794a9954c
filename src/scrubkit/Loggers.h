#pragma once

#include "platform/log/Logger.h"

namespace scrubkit::log {

// "Abstract Sanitising": what the heading reformatter found and replaced.
const platform::Logger& abstract();

} // namespace scrubkit::log

#pragma once

#include "platform/log/Logger.h"

namespace citekit::log {

// "Journal Parser": the page loaders log under it. Made on first use, kept for the process.
const platform::Logger& citekit();

} // namespace citekit::log

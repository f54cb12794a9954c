#pragma once

#include "platform/log/Logger.h"

namespace updatekit::log {

// "Updater", made on first use with the main bundle's identifier ("Unknown Bundle" without one).
const platform::Logger& updater();

} // namespace updatekit::log

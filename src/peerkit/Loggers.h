#pragma once

#include "platform/log/Logger.h"

namespace peerkit::log {

// "Multipeer": the peer transfer's logger, with the main bundle's identifier as its subsystem
// ("Unknown Bundle" without one); made on first use and kept for the process.
const platform::Logger& multipeer();

} // namespace peerkit::log

#include "peerkit/Loggers.h"

#include "basekit/Loggers.h"

namespace peerkit {

const platform::Logger& log::multipeer() {
    static const platform::Logger logger(basekit::log::subsystem(), QStringLiteral("Multipeer"));
    return logger;
}

} // namespace peerkit

#include "updatekit/Loggers.h"

#include "basekit/Loggers.h"

namespace updatekit {

const platform::Logger& log::updater() {
    static const platform::Logger logger(basekit::log::subsystem(), QStringLiteral("Updater"));
    return logger;
}

} // namespace updatekit

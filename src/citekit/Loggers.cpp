/*
 * Provides one logger under basekit's subsystem; its function-local static is initialized once
 * even if threads race.
 */
#include "citekit/Loggers.h"

#include "basekit/Loggers.h"

namespace citekit::log {

const platform::Logger& citekit() {
    static const platform::Logger logger(basekit::log::subsystem(),
                                         QStringLiteral("Journal Parser"));
    return logger;
}

} // namespace citekit::log

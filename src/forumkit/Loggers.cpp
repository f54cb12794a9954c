/*
 * Builds the logger on first use and returns that same instance afterwards.
 */
#include "forumkit/Loggers.h"

#include "basekit/Loggers.h"

namespace forumkit {

const platform::Logger& log::xenforo() {
    static const platform::Logger logger(basekit::log::subsystem(), QStringLiteral("Xenforo"));
    return logger;
}

} // namespace forumkit

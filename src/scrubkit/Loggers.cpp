/*
 * Builds the heading reformatter's logger on the first call and returns that same object
 * afterwards.
 */
#include "scrubkit/Loggers.h"

#include "basekit/Loggers.h"

namespace scrubkit {

const platform::Logger& log::abstract() {
    static const platform::Logger logger(basekit::log::subsystem(),
                                         QStringLiteral("Abstract Sanitising"));
    return logger;
}

} // namespace scrubkit

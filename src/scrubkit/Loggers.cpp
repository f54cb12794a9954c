#include "scrubkit/Loggers.h"

#include "basekit/Bundle.h"

namespace scrubkit {

const platform::Logger& log::abstract() {
    static const platform::Logger logger(
        basekit::Bundle::main().bundleIdentifier().value_or(QStringLiteral("Unknown Bundle")),
        QStringLiteral("Abstract Sanitising"));
    return logger;
}

} // namespace scrubkit

#include "updatekit/Loggers.h"

#include "basekit/Bundle.h"

namespace updatekit {

const platform::Logger& log::updater() {
    static const platform::Logger logger(
        basekit::Bundle::main().bundleIdentifier().value_or(QStringLiteral("Unknown Bundle")),
        QStringLiteral("Updater"));
    return logger;
}

} // namespace updatekit

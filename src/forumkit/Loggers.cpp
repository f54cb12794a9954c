#include "forumkit/Loggers.h"

#include "basekit/Bundle.h"

namespace forumkit {

const platform::Logger& log::xenforo() {
    static const platform::Logger logger(
        basekit::Bundle::main().bundleIdentifier().value_or(QStringLiteral("Unknown Bundle")),
        QStringLiteral("Xenforo"));
    return logger;
}

} // namespace forumkit

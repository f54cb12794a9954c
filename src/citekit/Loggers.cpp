#include "citekit/Loggers.h"

#include "basekit/Bundle.h"

namespace citekit::log {

const platform::Logger& citekit() {
    static const platform::Logger logger(
        basekit::Bundle::main().bundleIdentifier().value_or(QStringLiteral("Unknown Bundle")),
        QStringLiteral("Journal Parser"));
    return logger;
}

} // namespace citekit::log

/*
 * Builds the application module's loggers: one macro stamps out an accessor per category, and each
 * accessor hands back its own static logger.
 */
#include "app/model/Loggers.h"

#include "basekit/Bundle.h"

namespace app::log {

namespace {

QString loggingSubsystem() {
    return basekit::Bundle::main().bundleIdentifier().value_or(QStringLiteral("?"));
}

} // namespace

// Being function-local, the logger asks for the bundle on the first call, not during static
// initialisation.
#define LUMETRA_CATEGORY(name, text)                                                               \
    const platform::Logger& name() {                                                               \
        static const platform::Logger logger(loggingSubsystem(), QStringLiteral(text));            \
        return logger;                                                                             \
    }

LUMETRA_CATEGORY(backup, "Backup")
LUMETRA_CATEGORY(importing, "Importing")
LUMETRA_CATEGORY(migration, "Migration")

#undef LUMETRA_CATEGORY

} // namespace app::log

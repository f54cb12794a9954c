#include "storagekit/Loggers.h"

#include "basekit/Bundle.h"

namespace storagekit {

namespace {

QString loggingSubsystem() {
    return basekit::Bundle::main().bundleIdentifier().value_or(QStringLiteral("Unknown Bundle"));
}

} // namespace

const platform::Logger& log::coreData() {
    static const platform::Logger logger(loggingSubsystem(), QStringLiteral("Core Data"));
    return logger;
}

const basekit::oslog::OSLog& oslog::coreData() {
    static const basekit::oslog::OSLog object{loggingSubsystem(), QStringLiteral("Core Data")};
    return object;
}

} // namespace storagekit

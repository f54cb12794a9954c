#include "basekit/Loggers.h"

#include "basekit/Bundle.h"

namespace basekit {

QString log::subsystem() {
    return Bundle::main().bundleIdentifier().value_or(QStringLiteral("Unknown Bundle"));
}

#define LUMETRA_CATEGORY(name, text)                                                               \
    const platform::Logger& log::name() {                                                          \
        static const platform::Logger logger(log::subsystem(), QStringLiteral(text));              \
        return logger;                                                                             \
    }                                                                                              \
    const oslog::OSLog& oslog::name() {                                                            \
        static const OSLog object{log::subsystem(), QStringLiteral(text)};                         \
        return object;                                                                             \
    }

LUMETRA_CATEGORY(ui, "UI")
LUMETRA_CATEGORY(filing, "Filing")
LUMETRA_CATEGORY(networking, "Networking")
LUMETRA_CATEGORY(startup, "Startup")
LUMETRA_CATEGORY(tearDown, "Tear Down")
LUMETRA_CATEGORY(audio, "Audio")
LUMETRA_CATEGORY(commandLine, "Command Line")

#undef LUMETRA_CATEGORY

} // namespace basekit

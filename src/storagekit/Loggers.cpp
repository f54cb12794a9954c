#include "storagekit/Loggers.h"

#include "basekit/Loggers.h"

namespace storagekit {

const platform::Logger& log::coreData() {
    static const platform::Logger logger(basekit::log::subsystem(), QStringLiteral("Core Data"));
    return logger;
}

const basekit::oslog::OSLog& oslog::coreData() {
    static const basekit::oslog::OSLog object{basekit::log::subsystem(),
                                              QStringLiteral("Core Data")};
    return object;
}

} // namespace storagekit

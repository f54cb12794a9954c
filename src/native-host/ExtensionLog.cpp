/*
 * Writes log lines to the "Extension" category through "%s", so percent signs in a message are
 * printed literally.
 */
#include "ExtensionLog.h"

Q_LOGGING_CATEGORY(extensionLog, "Extension", QtInfoMsg)

namespace nativehost {

void logError(const platform::LogMessage& message) {
    qCCritical(extensionLog, "%s", qUtf8Printable(message.text()));
}

void logInfo(const platform::LogMessage& message) {
    qCInfo(extensionLog, "%s", qUtf8Printable(message.text()));
}

} // namespace nativehost

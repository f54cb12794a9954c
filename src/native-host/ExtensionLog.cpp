#include "ExtensionLog.h"

Q_LOGGING_CATEGORY(extensionLog, "Extension", QtInfoMsg)

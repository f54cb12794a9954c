#pragma once

#include "platform/log/LogText.h"

#include <QLoggingCategory>

// The host's one log category. Qt writes it to stderr, which the browser keeps in its own
// log; stdout carries frames only.
Q_DECLARE_LOGGING_CATEGORY(extensionLog)

namespace nativehost {

// Every line is a LogMessage, as in the application: what the extension sends reaches the log
// only quoted.
void logError(const platform::LogMessage& message);
void logInfo(const platform::LogMessage& message);

} // namespace nativehost

#pragma once

#include <QLoggingCategory>

// The host's one log category. Qt writes it to stderr, which the browser keeps in its own
// log; stdout carries frames only.
Q_DECLARE_LOGGING_CATEGORY(extensionLog)

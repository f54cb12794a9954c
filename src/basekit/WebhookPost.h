#pragma once

#include "platform/log/LogText.h"

#include <QJsonObject>
#include <QString>

#include <future>

namespace basekit {

// Posts the object as JSON to the address on the shared thread pool and logs
// "<service> response: <status>, <n> bytes". The address is a credential: it never appears in
// a log line or an error text. The future throws platform::HttpError: InvalidUrl for a bad
// address, before anything is sent, or the kind of a failed exchange (TooLarge for an answer
// over a megabyte). Any HTTP status counts as success.
std::future<void> postJSON(const QString& address, const QJsonObject& body, int timeoutMs,
                           const platform::LogMessage& service);

} // namespace basekit

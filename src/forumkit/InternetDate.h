#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace forumkit {

// An ISO 8601 internet date and time, "2023-03-14T09:15:22+0000": date, "T", time to the
// second, and a zone designator ("Z", "±hh:mm" or "±hhmm") that may not be left out.
std::optional<QDateTime> internetDateTime(const QString& text);

} // namespace forumkit

#pragma once

#include <QMap>
#include <QString>

#include <optional>

// Helpers for values kept in one text setting, and the short form of a count.
namespace basekit {

using StringMap = QMap<QString, QString>;

// The map as one compact JSON object, each "/" written as "\/".
QString rawValue(const StringMap& map);
// Nothing unless the text is a JSON object whose values are all strings.
std::optional<StringMap> stringMap(const QString& rawValue);

// Counts above 999 in thousands, remainder dropped: 1999 gives "1K", 25400 "25K".
QString abbreviated(qint64 value);

} // namespace basekit

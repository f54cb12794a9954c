/*
 * Packs a string map into compact JSON text and reads it back, and shortens counts; a JSON parser
 * reads "\/" as "/", so stringMap() recovers what rawValue() wrote.
 */
#include "basekit/StoredSettingHelpers.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace basekit {

QString rawValue(const StringMap& map) {
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    // Outside strings a compact object of strings holds no "/", so every one is inside a string.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))
        .replace(u'/', QStringLiteral("\\/"));
}

std::optional<StringMap> stringMap(const QString& rawValue) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(rawValue.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    StringMap map;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One value that is not a string rejects the whole object, so no caller gets a partial
        // map.
        if (!it->isString()) return std::nullopt;
        map.insert(it.key(), it->toString());
    }
    return map;
}

QString abbreviated(qint64 value) {
    // Negative values fail the test and keep their digits: -25400 stays "-25400".
    return value > 999 ? QString::number(value / 1000) + u'K' : QString::number(value);
}

} // namespace basekit

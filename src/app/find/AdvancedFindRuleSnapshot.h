#pragma once

#include "advancedfind/Rule.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace app {

// The saved form of one rule: the field by ID and index, the operator's raw value and the one
// value key its kind uses. Absent keys are left out of the JSON object.
struct AdvancedFindRuleSnapshot {
    std::optional<QString> fieldID;
    std::optional<qint64> fieldIndex; // absent when the field is not a paper field
    qint64 operatorRawValue = 0;
    std::optional<QString> stringValue;
    std::optional<qint16> numericValue;
    std::optional<qint64> integerValue;
    std::optional<QDateTime> dateValue;

    // The rule's value goes to the key its field type and operator use; a value of another
    // kind is dropped.
    static AdvancedFindRuleSnapshot fromRule(const advancedfind::Rule& rule);
    // The rule it stands for: the field by ID, else by index, else Title; the operator when the
    // field offers it, else the field's first; the value from the key the two use.
    advancedfind::Rule restoredRule() const;

    QJsonObject toJson() const;
    // Strict: a missing operator, a key of the wrong JSON type, a fraction where an integer
    // belongs or a rating outside 16 bits gives nothing. Null counts as absent.
    static std::optional<AdvancedFindRuleSnapshot> fromJson(const QJsonValue& value);

    bool operator==(const AdvancedFindRuleSnapshot& other) const = default;
};

// Dates are stored as seconds since 2001-01-01 00:00 UTC.
double secondsSinceReferenceDate(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);

} // namespace app

/*
 * Carries an advanced-find rule through a flat snapshot of optional values into JSON and back. The
 * way out is fromRule, then toJson; the way back is fromJson, then restoredRule. The two return
 * steps differ in strictness: fromJson refuses the whole object over one malformed value, while
 * restoredRule replaces a field or operator it cannot use and still yields a rule. Both directions
 * share the key names and the reference date below, so a change to either alters how existing JSON
 * reads.
 */
#include "app/find/AdvancedFindRuleSnapshot.h"

#include "app/find/AdvancedFindField.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace app {

namespace {

using advancedfind::FieldType;
using advancedfind::Operator;

const QString fieldIDKey = QStringLiteral("fieldID");
const QString fieldIndexKey = QStringLiteral("fieldIndex");
const QString operatorKey = QStringLiteral("operatorRawValue");
const QString stringKey = QStringLiteral("stringValue");
const QString numericKey = QStringLiteral("numericValue");
const QString integerKey = QStringLiteral("integerValue");
const QString dateKey = QStringLiteral("dateValue");

// Fixed in UTC, so the stored seconds name the same instant whatever the time zone of the machine.
const QDateTime& referenceDate() {
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}

// What a key holds: absent (missing or null), or a value that passed its test.
template <class T> struct Read {
    // False only for a value that is present but fails its test; an absent key stays true with no
    // value, so callers that need the key must check both.
    bool ok = true;
    std::optional<T> value;
};

Read<QString> readString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isString()) return {false, std::nullopt};
    return {true, value.toString()};
}

// A whole number within the limits; JSON numbers are doubles, so 2^53 bounds what is exact.
Read<qint64> readInteger(const QJsonObject& object, const QString& key, double low, double high) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isDouble()) return {false, std::nullopt};
    const double number = value.toDouble();
    // 3.0 passes and 3.5 is refused. The range test also comes before the cast below, which is
    // undefined for a double that qint64 cannot hold.
    if (!std::isfinite(number) || std::trunc(number) != number || number < low || number > high)
        return {false, std::nullopt};
    return {true, qint64(number)};
}

constexpr double largestExact = 9007199254740992.0; // 2^53

} // namespace

// Counts whole milliseconds, so half past the first second of 2001 UTC gives 1.5; earlier dates
// come out negative.
double secondsSinceReferenceDate(const QDateTime& date) {
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds) {
    // Rounds because the product can land just under the millisecond: 1.005 * 1000 is 1004.999...,
    // which truncation would turn into 1004.
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0))).toLocalTime();
}

// Copies only the kind of value that suits the field's type; a rule holding another kind, or none,
// leaves the value members empty. Without a field only the operator is kept.
AdvancedFindRuleSnapshot AdvancedFindRuleSnapshot::fromRule(const advancedfind::Rule& rule) {
    AdvancedFindRuleSnapshot snapshot;
    snapshot.operatorRawValue = advancedfind::rawValue(rule.ruleOperator);
    if (!rule.field) return snapshot;
    snapshot.fieldID = rule.field->fieldID();
    if (const auto field = advancedFindField(*rule.field))
        snapshot.fieldIndex = app::fieldIndex(*field);
    switch (rule.field->fieldType()) {
    case FieldType::Text:
    case FieldType::Tag:
        if (const auto* text = std::get_if<QString>(&rule.value)) snapshot.stringValue = *text;
        break;
    case FieldType::Numeric:
        if (const auto* number = std::get_if<qint16>(&rule.value)) snapshot.numericValue = *number;
        break;
    case FieldType::Date:
        // A date field has two possible values, and the operator decides which: a count of days or
        // a date.
        if (rule.ruleOperator == Operator::IsInTheLastNDays) {
            if (const auto* days = std::get_if<qint64>(&rule.value)) snapshot.integerValue = *days;
        } else if (const auto* date = std::get_if<QDateTime>(&rule.value)) {
            snapshot.dateValue = *date;
        }
        break;
    case FieldType::Boolean:
    case FieldType::BooleanExact:
        break;
    }
    return snapshot;
}

// Looks the field up by ID, then by index if the ID is missing or unknown, and settles on title
// last.
advancedfind::Rule AdvancedFindRuleSnapshot::restoredRule() const {
    std::optional<AdvancedFindField> field;
    if (fieldID) field = advancedFindFieldFromRawValue(*fieldID);
    if (!field && fieldIndex) field = advancedFindFieldAt(*fieldIndex);
    // Contains only fills the constructor's argument; the operator is set below, once the field's
    // type is known.
    advancedfind::Rule rule(descriptor(field.value_or(AdvancedFindField::title)),
                            Operator::Contains);
    const FieldType type = rule.field->fieldType();
    const QList<Operator>& offered = advancedfind::operators(type);
    const std::optional<Operator> op = advancedfind::operatorFromRawValue(operatorRawValue);
    // A known operator still has to be among those offered for this type, otherwise the first one
    // offered replaces it.
    rule.ruleOperator = op && offered.contains(*op) ? *op : offered.first();
    switch (type) {
    case FieldType::Text:
    case FieldType::Tag:
        if (stringValue) rule.value = *stringValue;
        break;
    case FieldType::Numeric:
        if (numericValue) rule.value = *numericValue;
        break;
    case FieldType::Date:
        // Tests the operator just chosen, not the saved one. If a saved day count of 7 ends up
        // under a different date operator, the 7 is dropped and the rule gets a date only if one
        // was saved.
        if (rule.ruleOperator == Operator::IsInTheLastNDays) {
            if (integerValue) rule.value = *integerValue;
        } else if (dateValue) {
            rule.value = *dateValue;
        }
        break;
    case FieldType::Boolean:
    case FieldType::BooleanExact:
        break;
    }
    return rule;
}

// Empty members write no key, which fromJson reads back as empty; the operator is always written.
QJsonObject AdvancedFindRuleSnapshot::toJson() const {
    QJsonObject object;
    if (fieldID) object.insert(fieldIDKey, *fieldID);
    if (fieldIndex) object.insert(fieldIndexKey, double(*fieldIndex));
    object.insert(operatorKey, double(operatorRawValue));
    if (stringValue) object.insert(stringKey, *stringValue);
    if (numericValue) object.insert(numericKey, int(*numericValue));
    if (integerValue) object.insert(integerKey, double(*integerValue));
    if (dateValue) object.insert(dateKey, secondsSinceReferenceDate(*dateValue));
    return object;
}

std::optional<AdvancedFindRuleSnapshot>
AdvancedFindRuleSnapshot::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    AdvancedFindRuleSnapshot snapshot;
    const auto fieldID = readString(object, fieldIDKey);
    const auto fieldIndex = readInteger(object, fieldIndexKey, -largestExact, largestExact);
    const auto op = readInteger(object, operatorKey, -largestExact, largestExact);
    const auto text = readString(object, stringKey);
    // These limits let the later cast to qint16 keep the number intact: 32767 passes, 32768
    // refuses the object.
    const auto numeric = readInteger(object, numericKey, std::numeric_limits<qint16>::min(),
                                     std::numeric_limits<qint16>::max());
    const auto integer = readInteger(object, integerKey, -largestExact, largestExact);
    // The operator is the one key that must be present. The others may be missing, but a wrong
    // type refuses the object even where the field would not use that value.
    if (!fieldID.ok || !fieldIndex.ok || !op.ok || !op.value || !text.ok || !numeric.ok ||
        !integer.ok)
        return std::nullopt;
    const QJsonValue date = object.value(dateKey);
    if (!date.isUndefined() && !date.isNull()) {
        if (!date.isDouble() || !std::isfinite(date.toDouble())) return std::nullopt;
        snapshot.dateValue = dateFromReferenceSeconds(date.toDouble());
        if (!snapshot.dateValue->isValid()) return std::nullopt;
    }
    snapshot.fieldID = fieldID.value;
    snapshot.fieldIndex = fieldIndex.value;
    snapshot.operatorRawValue = *op.value;
    snapshot.stringValue = text.value;
    if (numeric.value) snapshot.numericValue = qint16(*numeric.value);
    snapshot.integerValue = integer.value;
    return snapshot;
}

} // namespace app

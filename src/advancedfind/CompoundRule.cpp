/*
 * Turns a set of search rules into one store predicate. CompoundRule::predicate sends each rule to
 * rulePredicate, which picks a builder by the field's type; tag and exact Boolean fields go to the
 * adapter instead. A builder answers nothing when the rule's value has the wrong kind or its
 * operator does not belong to the type, and such a rule simply drops out. What remains is joined
 * by And or Or.
 */
#include "advancedfind/CompoundRule.h"

#include "basekit/Calendar.h"
#include "basekit/DateFormatting.h"
#include "basekit/DateHelpers.h"

#include <limits>

namespace advancedfind {

namespace {

using platform::Predicate;
using Compare = Predicate::Operator;

// With both options, "cafe" also finds "Café".
constexpr Predicate::Options folded = Predicate::CaseInsensitive | Predicate::DiacriticInsensitive;

// Key path of the text's length: "title" becomes "title.length".
QString lengthOf(const QString& keyPath) {
    return keyPath + QStringLiteral(".length");
}

std::optional<Predicate> textPredicate(const Rule& rule, const QString& key) {
    const auto comparison = [&](Compare op) -> std::optional<Predicate> {
        // Not trimmed: a single space is a search for a space.
        const QString* text = std::get_if<QString>(&rule.value);
        // A value of another kind is treated like an empty text: the rule is dropped, not compared
        // with something made up.
        if (!text || text->isEmpty()) return std::nullopt;
        return Predicate::compare(key, op, *text, folded);
    };
    switch (rule.ruleOperator) {
    case Operator::Contains:
        return comparison(Compare::Contains);
    case Operator::DoesNotContain:
        // The store inverts the whole comparison, so an absent text counts as not containing.
        if (auto contains = comparison(Compare::Contains)) return Predicate::negation(*contains);
        return std::nullopt;
    case Operator::Equals:
        return comparison(Compare::Equal);
    case Operator::BeginsWith:
        return comparison(Compare::BeginsWith);
    case Operator::EndsWith:
        return comparison(Compare::EndsWith);
    case Operator::IsEmpty:
        // An absent text and one of length zero both count as empty. IsNotEmpty below is the exact
        // opposite and needs both tests to hold.
        return Predicate::isNil(key) || Predicate::compare(lengthOf(key), Compare::Equal, 0);
    case Operator::IsNotEmpty:
        return Predicate::isNotNil(key) && Predicate::compare(lengthOf(key), Compare::Greater, 0);
    default:
        return std::nullopt;
    }
}

// The operator alone decides; the rule's value is not read.
std::optional<Predicate> booleanPredicate(const Rule& rule, const QString& key) {
    if (rule.ruleOperator == Operator::IsTrue) return Predicate::equal(key, true);
    if (rule.ruleOperator == Operator::IsFalse) return Predicate::equal(key, false);
    return std::nullopt;
}

std::optional<Predicate> numericPredicate(const Rule& rule, const QString& key) {
    // Only a qint16 is accepted. The same number held as a qint64 yields nothing, so whoever fills
    // in the rule must choose the kind with care.
    const qint16* number = std::get_if<qint16>(&rule.value);
    if (!number) return std::nullopt;
    const QVariant value = QVariant::fromValue(*number);
    switch (rule.ruleOperator) {
    case Operator::NumericEquals:
        return Predicate::compare(key, Compare::Equal, value);
    case Operator::GreaterThan:
        return Predicate::compare(key, Compare::Greater, value);
    case Operator::LessThan:
        return Predicate::compare(key, Compare::Less, value);
    case Operator::GreaterThanOrEqual:
        return Predicate::compare(key, Compare::GreaterOrEqual, value);
    case Operator::LessThanOrEqual:
        return Predicate::compare(key, Compare::LessOrEqual, value);
    default:
        return std::nullopt;
    }
}

std::optional<Predicate> datePredicate(const Rule& rule, const QString& key,
                                       const CompoundRule::Clock& now) {
    const basekit::Calendar calendar = basekit::Calendar::current();
    // Handled before the other operators because its value is a count of days, while theirs is a
    // date.
    if (rule.ruleOperator == Operator::IsInTheLastNDays) {
        const qint64* days = std::get_if<qint64>(&rule.value);
        // The calendar takes an int; a larger N has no cutoff it could form.
        if (!days || *days < 1 || *days > std::numeric_limits<int>::max()) return std::nullopt;
        // The clock is read once, so the cutoff and the check below refer to the same instant.
        const QDateTime current = now();
        const QDateTime cutoff = basekit::addingDays(current, -int(*days), calendar);
        // The calendar answers the date itself when it cannot form the sum.
        if (!cutoff.isValid() || !(cutoff < current)) return std::nullopt;
        return Predicate::compare(key, Compare::GreaterOrEqual, cutoff);
    }
    const QDateTime* date = std::get_if<QDateTime>(&rule.value);
    if (!date || !date->isValid()) return std::nullopt;
    switch (rule.ruleOperator) {
    case Operator::IsBefore:
        // Before and after compare with the full instant, time of day included; only IsOn widens
        // the date to a day.
        return Predicate::compare(key, Compare::Less, *date);
    case Operator::IsAfter:
        return Predicate::compare(key, Compare::Greater, *date);
    case Operator::IsOn: {
        const std::optional<QDateTime> start = basekit::atMidnight(*date);
        if (!start || !start->isValid()) return std::nullopt;
        // Day arithmetic, so a day of 23 or 25 hours ends where the calendar says.
        const QDateTime end = basekit::addingDays(*start, 1, calendar);
        if (!end.isValid() || !(*start < end)) return std::nullopt;
        // Half-open range: for 5 May it runs from 00:00 that day up to, but not including, 00:00
        // on 6 May, so neighbouring days never share an instant.
        return Predicate::compare(key, Compare::GreaterOrEqual, *start) &&
               Predicate::compare(key, Compare::Less, end);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<Predicate>
CompoundRule::rulePredicate(const Rule& rule, const PredicateAdapter& adapter, const Clock& now) {
    if (!rule.field) return std::nullopt;
    const QString key = rule.field->keyPath();
    // No default case, so a compiler that checks enum switches can point out a new field type. The
    // return after the switch serves values outside the enum.
    switch (rule.field->fieldType()) {
    case FieldType::Text:
        return textPredicate(rule, key);
    case FieldType::Tag:
        return adapter.tagPredicate(rule);
    case FieldType::Boolean:
        return booleanPredicate(rule, key);
    case FieldType::BooleanExact:
        return adapter.booleanExactPredicate(rule);
    case FieldType::Numeric:
        return numericPredicate(rule, key);
    case FieldType::Date:
        return datePredicate(rule, key, now);
    }
    return std::nullopt;
}

// Null entries are skipped like dropped rules. Of three rules joined by Or, one with an empty
// text, the result is the Or of the other two.
std::optional<Predicate> CompoundRule::predicate(const PredicateAdapter& adapter,
                                                 const Clock& now) const {
    QList<Predicate> kept;
    for (const std::shared_ptr<Rule>& rule : rules)
        if (rule)
            if (auto built = rulePredicate(*rule, adapter, now)) kept << *built;
    if (kept.isEmpty()) return std::nullopt;
    return compoundType == CompoundType::Or ? Predicate::either(kept) : Predicate::all(kept);
}

} // namespace advancedfind

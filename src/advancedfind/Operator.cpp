/*
 * Holds the tables behind the rule operators: raw numbers, titles, whether a value is needed, and
 * which operators suit each field type. The functions share no changing state; the lists are built
 * on first use and then only read. The numbers 0 to 19 must stay without gaps, since both the
 * range check and allOperators count through them.
 */
#include "advancedfind/Operator.h"

namespace advancedfind {

int rawValue(Operator op) {
    return static_cast<int>(op);
}

std::optional<Operator> operatorFromRawValue(qint64 raw) {
    // Checked before the cast, so 20 or -1 never becomes an operator without a name. An operator
    // added at the end must raise this limit and the one in allOperators.
    if (raw < 0 || raw > 19) return std::nullopt;
    return static_cast<Operator>(raw);
}

QString label(Operator op) {
    switch (op) {
    case Operator::Contains:
        return QStringLiteral("contains");
    case Operator::DoesNotContain:
        return QStringLiteral("does not contain");
    case Operator::Equals:
        return QStringLiteral("is");
    case Operator::BeginsWith:
        return QStringLiteral("begins with");
    case Operator::EndsWith:
        return QStringLiteral("ends with");
    case Operator::IsEmpty:
        return QStringLiteral("is empty");
    case Operator::IsNotEmpty:
        return QStringLiteral("is not empty");
    case Operator::IsTrue:
        return QStringLiteral("is true");
    case Operator::IsFalse:
        return QStringLiteral("is false");
    case Operator::NumericEquals:
        return QStringLiteral("is equal to");
    case Operator::GreaterThan:
        return QStringLiteral("is greater than");
    case Operator::LessThan:
        return QStringLiteral("is less than");
    case Operator::GreaterThanOrEqual:
        return QStringLiteral("is at least");
    case Operator::LessThanOrEqual:
        return QStringLiteral("is at most");
    case Operator::IsBefore:
        return QStringLiteral("is before");
    case Operator::IsAfter:
        return QStringLiteral("is after");
    case Operator::IsOn:
        return QStringLiteral("is on");
    case Operator::IsInTheLastNDays:
        return QStringLiteral("is in the last N days");
    case Operator::ContainsTag:
        return QStringLiteral("contains tag");
    case Operator::DoesNotContainTag:
        return QStringLiteral("does not contain tag");
    }
    // Reached only by a value outside the enum.
    return QString();
}

// Lists the exceptions, so a newly added operator counts as needing a value until it is named
// here.
bool requiresValue(Operator op) {
    return op != Operator::IsEmpty && op != Operator::IsNotEmpty && op != Operator::IsTrue &&
           op != Operator::IsFalse;
}

const QList<Operator>& allOperators() {
    // Built once, by the first call; later calls return a reference to the same list, which lives
    // as long as the program.
    static const QList<Operator> all = [] {
        QList<Operator> list;
        for (int raw = 0; raw <= 19; ++raw)
            list << static_cast<Operator>(raw);
        return list;
    }();
    return all;
}

const QList<Operator>& operators(FieldType type) {
    using O = Operator;
    static const QList<O> text = {O::Contains, O::DoesNotContain, O::Equals,    O::BeginsWith,
                                  O::EndsWith, O::IsEmpty,        O::IsNotEmpty};
    static const QList<O> tag = {O::ContainsTag, O::DoesNotContainTag};
    static const QList<O> boolean = {O::IsTrue, O::IsFalse};
    // Pop-up order, not raw order: "is at least" comes first although its raw value is 12.
    static const QList<O> numeric = {O::GreaterThanOrEqual, O::GreaterThan, O::NumericEquals,
                                     O::LessThanOrEqual, O::LessThan};
    static const QList<O> date = {O::IsBefore, O::IsAfter, O::IsOn, O::IsInTheLastNDays};
    switch (type) {
    case FieldType::Text:
        return text;
    case FieldType::Tag:
        return tag;
    // Both kinds offer the same two operators and differ only in who builds the predicate.
    case FieldType::Boolean:
    case FieldType::BooleanExact:
        return boolean;
    case FieldType::Numeric:
        return numeric;
    case FieldType::Date:
        return date;
    }
    return text;
}

} // namespace advancedfind

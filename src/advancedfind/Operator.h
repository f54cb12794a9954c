#pragma once

#include "advancedfind/FieldType.h"

#include <QList>
#include <QString>

#include <optional>

namespace advancedfind {

// The operators of a rule; the raw values are what saved rule sets store.
enum class Operator {
    Contains = 0,
    DoesNotContain = 1,
    Equals = 2,
    BeginsWith = 3,
    EndsWith = 4,
    IsEmpty = 5,
    IsNotEmpty = 6,
    IsTrue = 7,
    IsFalse = 8,
    NumericEquals = 9,
    GreaterThan = 10,
    LessThan = 11,
    GreaterThanOrEqual = 12,
    LessThanOrEqual = 13,
    IsBefore = 14,
    IsAfter = 15,
    IsOn = 16,
    IsInTheLastNDays = 17,
    ContainsTag = 18,
    DoesNotContainTag = 19,
};

int rawValue(Operator op);
// Nothing outside 0…19.
std::optional<Operator> operatorFromRawValue(qint64 raw);
// The title of the operator pop-up's item.
QString label(Operator op);
// False exactly for the empty tests and the Boolean ones.
bool requiresValue(Operator op);
// Every operator in raw order.
const QList<Operator>& allOperators();
// The operators a field of the type offers, in the order the pop-up lists them.
const QList<Operator>& operators(FieldType type);

} // namespace advancedfind

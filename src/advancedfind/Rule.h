#pragma once

#include "advancedfind/FieldDescriptor.h"
#include "advancedfind/Operator.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <variant>

namespace advancedfind {

// A rule's value. The kinds are told apart exactly: a rating is a qint16, the N of "in the last
// N days" a qint64, and neither stands in for the other.
using RuleValue = std::variant<std::monostate, QString, qint16, qint64, QDateTime>;

// One field, operator and value; shared by the row that edits it and the rule set built from it.
class Rule {
public:
    Rule(std::shared_ptr<const FieldDescriptor> field, Operator ruleOperator, RuleValue value = {})
        : field(std::move(field))
        , ruleOperator(ruleOperator)
        , value(std::move(value)) {}

    std::shared_ptr<const FieldDescriptor> field;
    Operator ruleOperator;
    RuleValue value;
};

} // namespace advancedfind

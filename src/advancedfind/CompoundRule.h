#pragma once

#include "advancedfind/CompoundType.h"
#include "advancedfind/PredicateAdapter.h"
#include "advancedfind/Rule.h"

#include "platform/store/Predicate.h"

#include <QDateTime>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace advancedfind {

// A rule set: All or Any of its rules, turned into one store predicate.
struct CompoundRule {
    using Clock = std::function<QDateTime()>;

    CompoundType compoundType = CompoundType::And;
    QList<std::shared_ptr<Rule>> rules;

    // The AND (All) or OR (Any) of the predicates of the rules that yield one, in rule order;
    // a rule whose value fails its operator's test is dropped without a word. Nothing when no
    // rule is kept: an empty AND would match every paper. Dates use the user's calendar and
    // zone, "now" comes from the clock.
    std::optional<platform::Predicate>
    predicate(const PredicateAdapter& adapter,
              const Clock& now = &QDateTime::currentDateTime) const;

    // The predicate of one rule, or nothing when the rule is dropped.
    static std::optional<platform::Predicate>
    rulePredicate(const Rule& rule, const PredicateAdapter& adapter, const Clock& now);
};

} // namespace advancedfind

/*
 * Translates yes/no and tag rules into store predicates on papers. Each method returns nothing for
 * a rule it cannot express, and leaves it to the caller to deal with that.
 */
#include "app/find/LumetraAdvancedFindPredicateAdapter.h"

#include "app/find/AdvancedFindField.h"

#include "advancedfind/Rule.h"

namespace app {

using advancedfind::Operator;
using platform::Predicate;

std::optional<Predicate>
LumetraAdvancedFindPredicateAdapter::booleanExactPredicate(const advancedfind::Rule& rule) const {
    if (!rule.field) return std::nullopt;
    const std::optional<AdvancedFindField> field = advancedFindField(*rule.field);
    // An operator other than IsTrue is read as "no".
    const bool yes = rule.ruleOperator == Operator::IsTrue;
    if (field == AdvancedFindField::hasPDF)
        return Predicate::compare(QStringLiteral("pdfs.@count"),
                                  yes ? Predicate::Operator::Greater : Predicate::Operator::Equal,
                                  0);
    if (field == AdvancedFindField::hasNotes) {
        const QString notes = QStringLiteral("supplementaryData.notes");
        const QString length = QStringLiteral("supplementaryData.notes.length");
        if (yes) return Predicate::compare(length, Predicate::Operator::Greater, 0);
        // "No notes" covers both a missing text and an empty one; the length test alone would not
        // state the missing case.
        return Predicate::isNil(notes) || Predicate::compare(length, Predicate::Operator::Equal, 0);
    }
    return std::nullopt;
}

std::optional<Predicate>
LumetraAdvancedFindPredicateAdapter::tagPredicate(const advancedfind::Rule& rule) const {
    const QString* label = std::get_if<QString>(&rule.value);
    if (!label || label->isEmpty()) return std::nullopt;
    const Predicate hasTag = Predicate::any(
        QStringLiteral("tags"),
        Predicate::equal(QStringLiteral("label"), *label,
                         Predicate::CaseInsensitive | Predicate::DiacriticInsensitive));
    // The negation covers the whole "any tag" test, so it finds papers with no such tag, including
    // untagged ones. A paper tagged "Physics" and "Biology" is excluded for "physics"; negating
    // inside the test would let it in through "Biology".
    if (rule.ruleOperator == Operator::ContainsTag) return hasTag;
    if (rule.ruleOperator == Operator::DoesNotContainTag) return Predicate::negation(hasTag);
    return std::nullopt;
}

} // namespace app

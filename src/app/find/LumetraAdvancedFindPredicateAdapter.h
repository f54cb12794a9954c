#pragma once

#include "advancedfind/PredicateAdapter.h"

namespace app {

// Tag and yes/no question predicates on papers: a tag matches when its whole label equals the
// value, ignoring case and accents; "has a PDF" counts the PDF records, "has notes" measures
// the notes. Stateless.
class LumetraAdvancedFindPredicateAdapter : public advancedfind::PredicateAdapter {
public:
    std::optional<platform::Predicate>
    booleanExactPredicate(const advancedfind::Rule& rule) const override;
    std::optional<platform::Predicate> tagPredicate(const advancedfind::Rule& rule) const override;
};

} // namespace app

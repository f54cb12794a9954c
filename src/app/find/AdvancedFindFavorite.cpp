/*
 * Rebuilds a rule set from its saved snapshots, in their order; each call makes new Rule objects,
 * so changing the result leaves the favourite as it was.
 */
#include "app/find/AdvancedFindFavorite.h"

namespace app {

advancedfind::CompoundRule AdvancedFindFavorite::compoundRule() const {
    advancedfind::CompoundRule compound;
    compound.compoundType = compoundTypeRawValue == 1 ? advancedfind::CompoundType::Or
                                                      : advancedfind::CompoundType::And;
    for (const AdvancedFindRuleSnapshot& snapshot : rules)
        compound.rules << std::make_shared<advancedfind::Rule>(snapshot.restoredRule());
    return compound;
}

} // namespace app

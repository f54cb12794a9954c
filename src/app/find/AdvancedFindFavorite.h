#pragma once

#include "app/find/AdvancedFindRuleSnapshot.h"

#include "advancedfind/CompoundRule.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace app {

// One saved rule set under its label. The ID stays when the set is saved again under the same
// label.
struct AdvancedFindFavorite {
    QUuid id;
    QString label;
    qint64 compoundTypeRawValue = 0; // 0 All, 1 Any
    QList<AdvancedFindRuleSnapshot> rules;

    // The rule set as the window would rebuild it: Any for 1, All otherwise.
    advancedfind::CompoundRule compoundRule() const;

    bool operator==(const AdvancedFindFavorite& other) const = default;
};

} // namespace app

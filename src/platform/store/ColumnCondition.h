#pragma once

#include <vector>

namespace platform {

// A condition on the attribute columns of one entity, which the store can answer from its rows
// without making objects: nil tests joined by AND, OR and NOT (see Predicate::columnCondition).
// It names attributes by slot, so the SQL the store makes of it holds only the model's names.
struct ColumnCondition {
    enum class Kind { Constant, IsNil, IsNotNil, And, Or, Not };
    Kind kind = Kind::Constant;
    bool constant = true;
    int slot = -1; // the nil tests' attribute
    std::vector<ColumnCondition> children;
};

} // namespace platform

/*
 * Tracks an object's current values, a written flag per slot and, for slots written since the last
 * save or push, the value held before. The first write sets the flag and may store the earlier
 * value; later writes leave that value alone. Reverting, comparing and refreshing all work from
 * it. Loading or inserting must come first, since it sizes the values and flags together.
 */
#include "platform/store/ObjectState.h"

#include <utility>

namespace platform {

PropertyValue expanded(const PropertyValue& held) {
    if (const auto* compact = std::get_if<CompactText>(&held)) return compact->toVariant();
    return held;
}

bool ObjectState::isUpdated() const {
    if (inserted_ || deleted_) return false;
    for (bool changed : changed_)
        if (changed) return true;
    return false;
}

void ObjectState::clearChanges() {
    // The deleted flag is not reset here; only the deletion transitions change it.
    changed_.assign(values_.size(), false);
    before_ = Before();
    inserted_ = false;
}

const PropertyValue* ObjectState::beforeWrites(int slot) const {
    for (const Written& written : before_)
        if (written.slot == slot) return &written.before;
    return nullptr;
}

PropertyValue* ObjectState::beforeWrites(int slot) {
    return const_cast<PropertyValue*>(std::as_const(*this).beforeWrites(slot));
}

void ObjectState::load(Values values) {
    values_ = std::move(values);
    changed_.assign(values_.size(), false);
    before_ = Before();
}

void ObjectState::markInserted(Values values, bool allWritten) {
    values_ = std::move(values);
    changed_.assign(values_.size(), allWritten);
    before_ = Before();
    inserted_ = true;
}

PropertyValue& ObjectState::markWritten(int slot, bool root,
                                        std::optional<PropertyValue> inherited) {
    const auto at = size_t(slot);
    // A child keeps what its parent held only when it is given (a to-many set, whose push
    // applies additions and removals); an attribute's write replaces the value whole.
    if (!inserted_ && !changed_[at] && (root || inherited)) {
        // A root copies its value aside before the caller changes it. A child stores the inherited
        // set and starts its own copy from it, so the two can be compared later.
        if (root) {
            before_.push_back({slot, values_[at]});
        } else {
            before_.push_back({slot, std::move(*inherited)});
            values_[at] = before_.back().before;
        }
    }
    changed_[at] = true;
    return values_[at];
}

void ObjectState::writeQuietly(int slot, PropertyValue value, bool root) {
    const auto at = size_t(slot);
    values_[at] = std::move(value);
    // Without this, reverting would bring back the value from before the quiet write.
    if (root && changed_[at])
        if (PropertyValue* before = beforeWrites(slot)) *before = values_[at];
}

void ObjectState::revertWrites() {
    for (Written& written : before_)
        values_[size_t(written.slot)] = std::move(written.before);
    clearChanges();
}

bool ObjectState::holdsValuesBeforeWrites() const {
    for (size_t slot = 0; slot < changed_.size(); ++slot) {
        if (!changed_[slot]) continue;
        const PropertyValue* before = beforeWrites(int(slot));
        // A written slot with no earlier value, as in an insert, counts as changed. Writing 3, 5,
        // then 3 again answers true.
        if (!before || !(*before == values_[slot])) return false;
    }
    return true;
}

// An emptied slot keeps its kind: a set becomes an empty set, not an empty QVariant.
void ObjectState::resetToParent() {
    // A child reads the slots it has not written through its parent: only the written ones
    // (every one of an insert) hold a value of their own.
    for (size_t slot = 0; slot < values_.size(); ++slot)
        if (inserted_ || changed_[slot])
            values_[slot] = std::visit(
                [](const auto& held) { return PropertyValue(std::decay_t<decltype(held)>()); },
                values_[slot]);
    clearChanges();
}

void ObjectState::takeStoreValues(Values row) {
    for (size_t slot = 0; slot < values_.size() && slot < row.size(); ++slot) {
        // A written slot keeps its pending value, and only its earlier value is refreshed, so a
        // revert lands on the new row.
        if (!changed_[slot])
            values_[slot] = std::move(row[slot]);
        else if (PropertyValue* before = beforeWrites(int(slot)))
            *before = std::move(row[slot]);
    }
}

void ObjectState::markReinserted() {
    inserted_ = true;
    before_ = Before();
}

} // namespace platform

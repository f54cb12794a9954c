#include "platform/store/ObjectState.h"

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
    changed_.assign(values_.size(), false);
    before_.reset();
    inserted_ = false;
}

void ObjectState::load(Values values) {
    values_ = std::move(values);
    changed_.assign(values_.size(), false);
    before_.reset();
}

void ObjectState::markInserted(Values values, bool allWritten) {
    values_ = std::move(values);
    changed_.assign(values_.size(), allWritten);
    before_.reset();
    inserted_ = true;
}

PropertyValue& ObjectState::markWritten(int slot, bool root,
                                        std::optional<PropertyValue> inherited) {
    const auto at = size_t(slot);
    // A child keeps what its parent held only when it is given (a to-many set, whose push
    // applies additions and removals); an attribute's write replaces the value whole.
    if (!inserted_ && !changed_[at] && (root || inherited)) {
        if (!before_) before_ = std::make_unique<Values>(values_.size());
        if (root) {
            (*before_)[at] = values_[at];
        } else {
            (*before_)[at] = std::move(*inherited);
            values_[at] = (*before_)[at];
        }
    }
    changed_[at] = true;
    return values_[at];
}

void ObjectState::writeQuietly(int slot, PropertyValue value, bool root) {
    const auto at = size_t(slot);
    values_[at] = std::move(value);
    if (root && before_ && changed_[at]) (*before_)[at] = values_[at];
}

void ObjectState::revertWrites() {
    if (before_)
        for (size_t slot = 0; slot < values_.size(); ++slot)
            if (changed_[slot]) values_[slot] = std::move((*before_)[slot]);
    clearChanges();
}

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
        if (!changed_[slot])
            values_[slot] = std::move(row[slot]);
        else if (before_)
            (*before_)[slot] = std::move(row[slot]);
    }
}

void ObjectState::markReinserted() {
    inserted_ = true;
    before_.reset();
}

} // namespace platform

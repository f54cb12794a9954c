#include "platform/store/ObjectState.h"

#include <QUrl>

namespace platform {

PropertyValue expanded(const PropertyValue& held) {
    if (const auto* compact = std::get_if<CompactText>(&held))
        return compact->kind() == CompactText::Kind::EncodedUrl
                   ? QVariant(QUrl::fromEncoded(compact->toString().toUtf8()))
                   : QVariant(compact->toString());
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
    if (!inserted_) {
        if (!before_) before_ = std::make_unique<Values>(root ? values_ : Values(values_.size()));
        if (!root && !changed_[at] && inherited) {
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
    if (root && before_) (*before_)[at] = values_[at];
}

void ObjectState::revertWrites() {
    if (before_) values_ = std::move(*before_);
    clearChanges();
}

void ObjectState::resetToParent() {
    for (PropertyValue& value : values_)
        value = std::visit(
            [](const auto& held) { return PropertyValue(std::decay_t<decltype(held)>()); }, value);
    clearChanges();
}

void ObjectState::takeStoreValues(Values row) {
    for (size_t slot = 0; slot < values_.size() && slot < row.size(); ++slot)
        if (!changed_[slot]) values_[slot] = row[slot];
    if (before_) *before_ = std::move(row);
}

void ObjectState::markReinserted() {
    inserted_ = true;
    before_.reset();
}

} // namespace platform

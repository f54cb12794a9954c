#include "platform/store/ManagedObjectID.h"

#include "platform/store/ManagedObjectModel.h"

#include <algorithm>
#include <iterator>

namespace platform {

QString ManagedObjectID::entityName() const {
    return entity_ ? entity_->name() : QString();
}

QString ManagedObjectID::uriRepresentation() const {
    if (isNull()) return {};
    return QStringLiteral("x-coredata://%1/%2/p%3")
        .arg(store_.toString(QUuid::WithoutBraces).toUpper(), entity_->name())
        .arg(key_);
}

std::strong_ordering ManagedObjectID::compareFully(const ManagedObjectID& other) const {
    const int left = entity_ ? entity_->index() : -1;
    const int right = other.entity_ ? other.entity_->index() : -1;
    if (left != right) return left <=> right;
    if (key_ != other.key_) return key_ <=> other.key_;
    if (store_ == other.store_) return std::strong_ordering::equal;
    return store_ < other.store_ ? std::strong_ordering::less : std::strong_ordering::greater;
}

namespace {

QList<ManagedObjectID> sortedWithoutRepeats(QList<ManagedObjectID> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace

QList<ManagedObjectID> ObjectIDSet::insert(QList<ManagedObjectID> ids) {
    ids = sortedWithoutRepeats(std::move(ids));
    QList<ManagedObjectID> added;
    std::set_difference(ids.cbegin(), ids.cend(), ids_.cbegin(), ids_.cend(),
                        std::back_inserter(added));
    if (added.isEmpty()) return added;
    QList<ManagedObjectID> merged;
    merged.reserve(ids_.size() + added.size());
    std::merge(ids_.cbegin(), ids_.cend(), added.cbegin(), added.cend(),
               std::back_inserter(merged));
    ids_ = std::move(merged);
    return added;
}

QList<ManagedObjectID> ObjectIDSet::remove(QList<ManagedObjectID> ids) {
    ids = sortedWithoutRepeats(std::move(ids));
    QList<ManagedObjectID> removed;
    std::set_intersection(ids.cbegin(), ids.cend(), ids_.cbegin(), ids_.cend(),
                          std::back_inserter(removed));
    if (removed.isEmpty()) return removed;
    QList<ManagedObjectID> kept;
    kept.reserve(ids_.size() - removed.size());
    std::set_difference(ids_.cbegin(), ids_.cend(), removed.cbegin(), removed.cend(),
                        std::back_inserter(kept));
    ids_ = std::move(kept);
    return removed;
}

} // namespace platform

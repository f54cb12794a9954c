/*
 * Finds an updated object's written keys by binary search over the ID-ordered objects, then
 * through its place to a shared list.
 */
#include "platform/store/ObjectsChange.h"

#include "platform/store/ObjectOrder.h"

#include <algorithm>

namespace platform {

ChangedKeys::ChangedKeys(QList<ManagedObject*> objects, std::vector<int> listAt,
                         QList<QStringList> lists)
    : objects_(std::move(objects))
    , listAt_(std::move(listAt))
    , lists_(std::move(lists)) {
    // Compares the members, since the parameters are already moved from; value() uses a place in
    // one as index into the other.
    Q_ASSERT(size_t(objects_.size()) == listAt_.size());
}

QStringList ChangedKeys::value(const ManagedObject* object) const {
    // The objects are in ID order: by entity, then key (objects of other stores may share one).
    const auto order = [](const ManagedObject* one) {
        return std::pair(one->entity().index(), one->objectID().key());
    };
    const auto first = std::lower_bound(
        objects_.cbegin(), objects_.cend(), order(object),
        [&order](const ManagedObject* held, const auto& wanted) { return order(held) < wanted; });
    // Equal IDs sit side by side, so the pointer decides; with listAt_ {0, 0, 1}, a match at place
    // 2 gives lists_[1].
    for (auto at = first; at != objects_.cend() && order(*at) == order(object); ++at)
        if (*at == object) return lists_[listAt_[size_t(at - objects_.cbegin())]];
    return {};
}

} // namespace platform

/*
 * Keeps an owning map and a raw-pointer index in step. The map owns the objects and is the full
 * record; the index repeats a pointer for the keys inside its range. A null slot there means not
 * held, since a lookup in range does not fall back to the map, so insertions, removals and
 * clearing must update both.
 */
#include "platform/store/ObjectRegistry.h"

#include "platform/store/ManagedObject.h"

namespace platform {

ManagedObject* ObjectRegistry::insert(qint64 key, std::unique_ptr<ManagedObject> object) {
    ManagedObject* raw = object.get();
    // Loads come in key order: appending with a hint keeps a full load linear.
    if (objects_.empty() || std::prev(objects_.end())->first < key)
        objects_.emplace_hint(objects_.end(), key, std::move(object));
    else
        objects_[key] = std::move(object);
    if (key >= 0 && key < qint64(index_.size()))
        index_[size_t(key)] = raw;
    else if (key >= 0 && key < 2 * qint64(objects_.size()) + 1024)
        growIndex(key);
    return raw;
}

// Grows the index past the key, with the objects the map alone held in the new range.
void ObjectRegistry::growIndex(qint64 key) {
    const qint64 from = qint64(index_.size());
    // A quarter is added as headroom, so keys arriving one by one seldom resize it: key 1000 gives
    // 1000 + 1 + 250 = 1251 slots.
    index_.resize(size_t(key) + 1 + size_t(key) / 4);
    for (auto it = objects_.lower_bound(from);
         it != objects_.end() && it->first < qint64(index_.size()); ++it)
        index_[size_t(it->first)] = it->second.get();
}

std::unique_ptr<ManagedObject> ObjectRegistry::take(qint64 key) {
    const auto found = objects_.find(key);
    if (found == objects_.end()) return nullptr;
    std::unique_ptr<ManagedObject> object = std::move(found->second);
    objects_.erase(found);
    if (key >= 0 && key < qint64(index_.size())) index_[size_t(key)] = nullptr;
    return object;
}

std::vector<std::unique_ptr<ManagedObject>>
ObjectRegistry::take(const std::vector<qint64>& ascendingKeys) {
    std::vector<std::unique_ptr<ManagedObject>> taken;
    taken.reserve(ascendingKeys.size());
    auto at = objects_.end();
    for (const qint64 key : ascendingKeys) {
        // Erasing leaves the iterator on the next held key, so neighbouring keys need no search.
        // Keys not held are skipped, so the result can be shorter than the list.
        if (at == objects_.end() || at->first != key) at = objects_.lower_bound(key);
        if (at == objects_.end() || at->first != key) continue;
        taken.push_back(std::move(at->second));
        at = objects_.erase(at);
        if (key >= 0 && key < qint64(index_.size())) index_[size_t(key)] = nullptr;
    }
    return taken;
}

void ObjectRegistry::clear() {
    objects_.clear();
    index_.clear();
}

} // namespace platform

#pragma once

#include "platform/store/ObjectPool.h"

#include <QtGlobal>

#include <map>
#include <memory>
#include <vector>

namespace platform {

class ManagedObject;

// The objects a context holds of one entity, by row key: in key order for loops, and found by
// key in one step. Keys are handed out one by one by the store, so an index by key stays dense;
// a filter or fetch finds each object (and the object at the end of each to-one) there. A key
// far beyond the number of objects (a file's odd row key) is found through the map alone, so
// the index never grows out of proportion.
class ObjectRegistry {
public:
    using Map = std::map<qint64, std::unique_ptr<ManagedObject>, std::less<>,
                         PoolAllocator<std::pair<const qint64, std::unique_ptr<ManagedObject>>>>;

    ManagedObject* find(qint64 key) const {
        if (key >= 0 && key < qint64(index_.size())) return index_[size_t(key)];
        const auto found = objects_.find(key);
        return found == objects_.end() ? nullptr : found->second.get();
    }
    // Holds the object under the key, in place of any held before (which is destroyed).
    ManagedObject* insert(qint64 key, std::unique_ptr<ManagedObject> object);
    // Gives up the object under the key (null when none).
    std::unique_ptr<ManagedObject> take(qint64 key);
    // Gives up each object of the entries (with its `key` and `object`, keys ascending) that it
    // holds under that key, to `taken`: a saved deletion of hundreds of thousands walks the map
    // once instead of searching it for each.
    template <class Entry, class Taken>
    void takeAscending(const Entry* first, const Entry* last, Taken&& taken) {
        auto at = objects_.begin();
        for (const Entry* entry = first; entry != last; ++entry) {
            // Mostly the one after the last taken; past a gap it is searched for.
            if (at == objects_.end() || at->first != entry->key)
                at = objects_.lower_bound(entry->key);
            if (at == objects_.end() || at->first != entry->key ||
                at->second.get() != entry->object)
                continue;
            if (entry->key >= 0 && entry->key < qint64(index_.size()))
                index_[size_t(entry->key)] = nullptr;
            taken(std::move(at->second));
            at = objects_.erase(at);
        }
    }
    void clear();

    // Appends every object in key order: a scan of the dense index when it holds them all.
    template <class List> void appendInKeyOrder(List& out) const {
        const auto before = out.size();
        for (ManagedObject* object : index_)
            if (object) out.push_back(object);
        if (size_t(out.size() - before) == objects_.size()) return;
        out.resize(before);
        for (const auto& [key, object] : objects_)
            out.push_back(object.get());
    }

    bool empty() const { return objects_.empty(); }
    Map::const_iterator begin() const { return objects_.cbegin(); }
    Map::const_iterator end() const { return objects_.cend(); }

private:
    void growIndex(qint64 key);

    Map objects_;
    std::vector<ManagedObject*> index_;
};

} // namespace platform

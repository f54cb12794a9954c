#pragma once

#include "platform/store/ManagedObject.h"

#include <QList>

#include <algorithm>
#include <vector>

namespace platform {

// An object with what orders it (its entity's index and its key), read from it once, and what
// a caller keeps beside it through the sort.
struct OrderEntry {
    qint64 key;
    int entity;
    int carried = 0;
    ManagedObject* object;
};

inline OrderEntry orderEntry(ManagedObject* object) {
    return {object->objectID().key(), object->entity().index(), 0, object};
}

// The entries in their objects' ID order. The sort runs over the copied keys: a save sorts
// hundreds of thousands of objects, and reaching each ID through its object on every comparison
// took most of the sort. The entities are few, so the entries are first dealt out by entity;
// each entity's run is then sorted by key unless it is in order already, as the objects a
// restore or an import makes are (keys grow with each insert).
inline std::vector<OrderEntry> orderedEntries(const std::vector<OrderEntry>& entries) {
    std::vector<size_t> starts; // by entity index + 1: where each entity's run begins
    for (const OrderEntry& entry : entries) {
        const auto at = size_t(entry.entity) + 1;
        if (starts.size() <= at) starts.resize(at + 1, 0);
        ++starts[at];
    }
    for (size_t at = 1; at < starts.size(); ++at)
        starts[at] += starts[at - 1];
    std::vector<OrderEntry> dealt(entries.size());
    std::vector<size_t> next(starts);
    for (const OrderEntry& entry : entries)
        dealt[next[size_t(entry.entity)]++] = entry;
    const auto byKey = [](const OrderEntry& left, const OrderEntry& right) {
        if (left.key != right.key) return left.key < right.key;
        return left.object->objectID() < right.object->objectID(); // other stores
    };
    const auto outOfOrder = [](const OrderEntry& left, const OrderEntry& right) {
        return left.key >= right.key;
    };
    for (size_t entity = 0; entity + 1 < starts.size(); ++entity) {
        const auto first = dealt.begin() + qsizetype(starts[entity]);
        const auto last = dealt.begin() + qsizetype(starts[entity + 1]);
        if (std::adjacent_find(first, last, outOfOrder) != last) std::sort(first, last, byKey);
    }
    return dealt;
}

// The entries' objects, in the entries' order.
inline QList<ManagedObject*> objectsOf(const std::vector<OrderEntry>& entries) {
    QList<ManagedObject*> list;
    list.reserve(qsizetype(entries.size()));
    for (const OrderEntry& entry : entries)
        list.append(entry.object);
    return list;
}

// The entries of the objects of one or more containers, in ID order: for a caller that walks
// them again and needs only their keys, without reaching each object once more.
template <class... Containers>
std::vector<OrderEntry> entriesInOrder(const Containers&... objects) {
    std::vector<OrderEntry> entries;
    entries.reserve((size_t(objects.size()) + ... + 0));
    const auto gather = [&entries](const auto& container) {
        for (ManagedObject* object : container)
            entries.push_back(orderEntry(object));
    };
    (gather(objects), ...);
    return orderedEntries(entries);
}

// Objects in ID order, so change sets and saves come out the same on every run; the objects of
// several containers come out as one list.
template <class... Containers> QList<ManagedObject*> ordered(const Containers&... objects) {
    return objectsOf(entriesInOrder(objects...));
}

} // namespace platform

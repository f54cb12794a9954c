#pragma once

#include "platform/store/ManagedObject.h"

#include <QList>

#include <algorithm>
#include <vector>

namespace platform {

// Objects in ID order, so change sets and saves come out the same on every run; the objects of
// several containers come out as one list. The sort runs over copies of each object's key: a
// save sorts hundreds of thousands of objects, and reaching each ID through its object on
// every comparison took most of the sort. The entities are few, so the entries are first dealt
// out by entity; each entity's run is then sorted by key unless it is in order already, as
// the objects a restore or an import makes are (keys grow with each insert).
template <class... Containers> QList<ManagedObject*> ordered(const Containers&... objects) {
    struct Entry {
        qint64 key;
        ManagedObject* object;
    };
    const size_t count = (size_t(objects.size()) + ... + 0);
    std::vector<size_t> starts; // by entity index + 1: where each entity's run begins
    const auto countEntities = [&starts](const auto& container) {
        for (ManagedObject* object : container) {
            const auto at = size_t(object->entity().index()) + 1;
            if (starts.size() <= at) starts.resize(at + 1, 0);
            ++starts[at];
        }
    };
    (countEntities(objects), ...);
    for (size_t at = 1; at < starts.size(); ++at)
        starts[at] += starts[at - 1];
    std::vector<Entry> entries(count);
    std::vector<size_t> next(starts);
    const auto deal = [&entries, &next](const auto& container) {
        for (ManagedObject* object : container) {
            entries[next[size_t(object->entity().index())]++] = {object->objectID().key(), object};
        }
    };
    (deal(objects), ...);
    const auto byKey = [](const Entry& left, const Entry& right) {
        if (left.key != right.key) return left.key < right.key;
        return left.object->objectID() < right.object->objectID(); // other stores
    };
    const auto outOfOrder = [](const Entry& left, const Entry& right) {
        return left.key >= right.key;
    };
    for (size_t entity = 0; entity + 1 < starts.size(); ++entity) {
        const auto first = entries.begin() + qsizetype(starts[entity]);
        const auto last = entries.begin() + qsizetype(starts[entity + 1]);
        if (std::adjacent_find(first, last, outOfOrder) != last) std::sort(first, last, byKey);
    }
    QList<ManagedObject*> list;
    list.reserve(qsizetype(count));
    for (const Entry& entry : entries)
        list.append(entry.object);
    return list;
}

} // namespace platform

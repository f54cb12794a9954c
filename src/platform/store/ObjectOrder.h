#pragma once

#include "platform/store/ManagedObject.h"

#include <QList>

#include <algorithm>
#include <vector>

namespace platform {

// Objects in ID order, so change sets and saves come out the same on every run; the objects of
// several containers come out as one list. The sort runs over copies of each object's entity
// index and key: a save sorts hundreds of thousands of objects, and reaching each ID through
// its object on every comparison took most of the sort.
template <class... Containers> QList<ManagedObject*> ordered(const Containers&... objects) {
    struct Entry {
        int entity;
        qint64 key;
        ManagedObject* object;
    };
    std::vector<Entry> entries;
    entries.reserve((size_t(objects.size()) + ... + 0));
    const auto add = [&entries](const auto& container) {
        for (ManagedObject* object : container)
            entries.push_back({object->entity().index(), object->objectID().key(), object});
    };
    (add(objects), ...);
    std::sort(entries.begin(), entries.end(), [](const Entry& left, const Entry& right) {
        if (left.entity != right.entity) return left.entity < right.entity;
        if (left.key != right.key) return left.key < right.key;
        return left.object->objectID() < right.object->objectID(); // other stores
    });
    QList<ManagedObject*> list;
    list.reserve(qsizetype(entries.size()));
    for (const Entry& entry : entries)
        list.append(entry.object);
    return list;
}

} // namespace platform

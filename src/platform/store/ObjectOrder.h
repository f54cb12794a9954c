#pragma once

#include "platform/store/ManagedObject.h"

#include <QList>

#include <algorithm>
#include <utility>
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

// Entries are put into their objects' ID order in two steps. The entities are few, so the
// entries are first dealt out by entity, each straight into its place; each entity's run is
// then sorted by key unless it is in order already, as the objects a restore or an import makes
// are (keys grow with each insert). The sort runs over the copied keys: a save sorts hundreds
// of thousands of objects, and reaching each ID through its object on every comparison took
// most of the sort.
class EntryDealer {
public:
    // Counts an entry of the entity (by index) in `counts`.
    static void count(std::vector<size_t>& counts, int entity) {
        if (counts.size() <= size_t(entity)) counts.resize(size_t(entity) + 1, 0);
        ++counts[size_t(entity)];
    }

    // `counts`: how many entries of each entity will be placed, by entity index.
    explicit EntryDealer(const std::vector<size_t>& counts)
        : starts_(counts.size() + 1, 0) {
        for (size_t entity = 0; entity < counts.size(); ++entity)
            starts_[entity + 1] = starts_[entity] + counts[entity];
        next_.assign(starts_.cbegin(), starts_.cend() - 1);
    }

    size_t size() const { return starts_.back(); }
    // Where the next entry of the entity (by index) goes.
    size_t place(int entity) { return next_[size_t(entity)]++; }
    // Calls sort(first, last) with each entity's run of places whose keys (key(place)) are not
    // in ascending order.
    template <class Key, class Sort> void forEachRunOutOfOrder(Key&& key, Sort&& sort) const {
        for (size_t entity = 0; entity + 1 < starts_.size(); ++entity) {
            const size_t first = starts_[entity];
            const size_t last = starts_[entity + 1];
            for (size_t at = first; at + 1 < last; ++at)
                if (key(at) >= key(at + 1)) {
                    sort(first, last);
                    break;
                }
        }
    }
    // Sorts one entity's entries.
    template <class Iterator> static void sortRun(Iterator first, Iterator last) {
        if (placeByKey(first, last)) return;
        std::sort(first, last, [](const OrderEntry& left, const OrderEntry& right) {
            if (left.key != right.key) return left.key < right.key;
            return left.object->objectID() < right.object->objectID(); // other stores
        });
    }

private:
    // A long run whose keys are distinct and fill most of their range (a restore's objects,
    // deleted in a set's order when it is undone) is put in order by placing each entry at its
    // key, without comparing: sorting 400,000 such entries held the main thread a tenth of a
    // second and more. Answers false, the run untouched, for any other.
    template <class Iterator> static bool placeByKey(Iterator first, Iterator last) {
        const auto count = size_t(last - first);
        if (count < 4096) return false;
        const auto [low, high] = std::minmax_element(
            first, last, [](const OrderEntry& a, const OrderEntry& b) { return a.key < b.key; });
        const qint64 lowest = low->key;
        if (quint64(high->key - lowest) >= 2 * quint64(count)) return false;
        std::vector<OrderEntry> places(size_t(high->key - lowest) + 1, OrderEntry{0, 0, 0, nullptr});
        for (Iterator entry = first; entry != last; ++entry) {
            OrderEntry& place = places[size_t(entry->key - lowest)];
            if (place.object) return false; // the same key twice: objects of other stores
            place = *entry;
        }
        Iterator to = first;
        for (const OrderEntry& place : places)
            if (place.object) *to++ = place;
        return true;
    }

    std::vector<size_t> starts_; // by entity index: where each entity's run begins; the end last
    std::vector<size_t> next_;   // by entity index: where its next entry goes
};

// The entries in their objects' ID order.
inline std::vector<OrderEntry> orderedEntries(std::vector<OrderEntry> entries) {
    std::vector<size_t> counts;
    for (const OrderEntry& entry : entries)
        EntryDealer::count(counts, entry.entity);
    EntryDealer dealer(counts);
    // Entries of one entity, as most calls' are, would be dealt into the places they hold: a
    // drop of a whole library sorted them without a second copy of 100,000 entries.
    std::vector<OrderEntry> dealt;
    if (size_t(std::count(counts.cbegin(), counts.cend(), size_t(0))) + 1 >= counts.size()) {
        dealt = std::move(entries);
    } else {
        dealt.resize(dealer.size());
        for (const OrderEntry& entry : entries)
            dealt[dealer.place(entry.entity)] = entry;
    }
    dealer.forEachRunOutOfOrder([&dealt](size_t at) { return dealt[at].key; },
                                [&dealt](size_t first, size_t last) {
                                    EntryDealer::sortRun(dealt.begin() + qsizetype(first),
                                                         dealt.begin() + qsizetype(last));
                                });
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
    return orderedEntries(std::move(entries));
}

// Objects in ID order, so change sets and saves come out the same on every run; the objects of
// several containers come out as one list.
template <class... Containers> QList<ManagedObject*> ordered(const Containers&... objects) {
    return objectsOf(entriesInOrder(objects...));
}

} // namespace platform

#pragma once

#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectPool.h"

#include <QList>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// A set of one context's objects in which each member keeps its own place (the ManagedObject
// field `Place`, -1 outside), so adding, removing and asking cost no hashing: for the sets
// that every insert, and every write, touch (a restore makes hundreds of thousands of objects,
// a drop on a tag changes every paper). An object belongs to one context, so its place names
// that context's set; the set goes away with its context and objects, so it leaves their
// places alone then. The members come in no set order; callers sort them (ObjectOrder.h).
template <qint32 ManagedObject::*Place> class PlacedObjects {
public:
    PlacedObjects() = default;
    PlacedObjects(const PlacedObjects&) = delete;
    PlacedObjects& operator=(const PlacedObjects&) = delete;

    bool contains(const ManagedObject* object) const { return object->*Place >= 0; }
    // Both answer whether the set changed.
    bool insert(ManagedObject* object) {
        if (contains(object)) return false;
        object->*Place = qint32(members_.size());
        members_.append(object);
        return true;
    }
    bool remove(ManagedObject* object) {
        const qint32 at = object->*Place;
        if (at < 0) return false;
        ManagedObject* last = members_.constLast();
        members_[at] = last;
        last->*Place = at;
        members_.removeLast();
        object->*Place = -1;
        return true;
    }
    void clear() {
        for (ManagedObject* object : members_)
            object->*Place = -1;
        members_.clear();
    }
    void reserve(qsizetype count) { members_.reserve(count); }

    bool isEmpty() const { return members_.isEmpty(); }
    qsizetype size() const { return members_.size(); }
    auto begin() const { return members_.cbegin(); }
    auto end() const { return members_.cend(); }

private:
    // A QList grows by realloc, which moves a large block by remapping its pages: a restore's
    // hundreds of thousands of new objects are neither copied nor touched again at each growth.
    QList<ManagedObject*> members_;
};

// A placed set whose members each carry a value, kept beside them by place: for what a
// context gathers per changed object (the keys written), where a hash of every paper a drop
// changed took as long as the writes. The values sit in chunks from the object pool: a drop
// gathers 200,000 of them, and a vector grown to that size moved them at each doubling into
// fresh memory, whose first touch (see HugePageBlocks) took longer than the gathering itself.
template <qint32 ManagedObject::*Place, class Value> class PlacedValues {
public:
    PlacedValues() = default;
    PlacedValues(const PlacedValues&) = delete;
    PlacedValues& operator=(const PlacedValues&) = delete;
    // The members may be gone before the set: their places are left alone.
    ~PlacedValues() { dropValues(); }

    // The member's value, added with a default value when it is not a member.
    Value& operator[](ManagedObject* object) {
        if (members_.insert(object)) {
            const auto last = size_t(members_.size() - 1);
            if (last % perChunk == 0) chunks_.push_back(allocateChunk());
            std::construct_at(&value(last));
        }
        return value(size_t(object->*Place));
    }
    void remove(ManagedObject* object) {
        const qint32 at = object->*Place;
        if (!members_.remove(object)) return;
        const auto last = size_t(members_.size());
        if (size_t(at) != last) value(size_t(at)) = std::move(value(last));
        std::destroy_at(&value(last));
        if (last % perChunk == 0) freeChunk();
    }
    void clear() {
        dropValues();
        members_.clear();
    }
    void reserve(qsizetype count) {
        members_.reserve(count);
        chunks_.reserve((size_t(count) + perChunk - 1) / perChunk);
    }

    bool isEmpty() const { return members_.isEmpty(); }
    qsizetype size() const { return members_.size(); }
    // Calls `visit(object, value)` for each member, in the order they were added (removals
    // aside).
    template <class Visit> void forEach(Visit&& visit) const {
        size_t at = 0;
        for (ManagedObject* object : members_) {
            visit(object, std::as_const(chunks_[at / perChunk][at % perChunk]));
            ++at;
        }
    }

private:
    // As many values as fit the pool's largest block, rounded down to a power of two.
    static constexpr size_t perChunk =
        std::max<size_t>(1, std::bit_floor(ObjectPool::largest / sizeof(Value)));
    static constexpr size_t chunkBytes = perChunk * sizeof(Value);
    static_assert(alignof(Value) <= alignof(std::max_align_t));

    Value& value(size_t at) { return chunks_[at / perChunk][at % perChunk]; }
    static Value* allocateChunk() { return static_cast<Value*>(ObjectPool::allocate(chunkBytes)); }
    void dropValues() {
        for (size_t at = 0; at < size_t(members_.size()); ++at)
            std::destroy_at(&value(at));
        while (!chunks_.empty())
            freeChunk();
    }
    void freeChunk() {
        ObjectPool::deallocate(chunks_.back(), chunkBytes);
        chunks_.pop_back();
    }

    PlacedObjects<Place> members_;
    std::vector<Value*> chunks_;
};

} // namespace platform

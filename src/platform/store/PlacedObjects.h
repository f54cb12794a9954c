#pragma once

#include "platform/store/ManagedObject.h"

#include <QList>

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
// changed took as long as the writes.
template <qint32 ManagedObject::*Place, class Value> class PlacedValues {
public:
    // The member's value, added with a default value when it is not a member.
    Value& operator[](ManagedObject* object) {
        if (members_.insert(object)) values_.emplace_back();
        return values_[size_t(object->*Place)];
    }
    void remove(ManagedObject* object) {
        const qint32 at = object->*Place;
        if (!members_.remove(object)) return;
        values_[size_t(at)] = std::move(values_.back());
        values_.pop_back();
    }
    void clear() {
        members_.clear();
        values_.clear();
    }
    void reserve(qsizetype count) {
        members_.reserve(count);
        values_.reserve(size_t(count));
    }

    bool isEmpty() const { return members_.isEmpty(); }
    qsizetype size() const { return members_.size(); }
    // Calls `visit(object, value)` for each member, in the order they were added (removals
    // aside).
    template <class Visit> void forEach(Visit&& visit) const {
        qsizetype at = 0;
        for (ManagedObject* object : members_)
            visit(object, values_[size_t(at++)]);
    }

private:
    PlacedObjects<Place> members_;
    std::vector<Value> values_;
};

} // namespace platform

#pragma once

#include "platform/store/ManagedObject.h"

#include <QStringList>

#include <vector>

namespace platform {

// Follows key paths for predicates and sort descriptors, inside a fetch (the context's lock
// held) or on the object's own queue. With `saved` the stored properties are read as saved
// (the parent's values in a child context); derived keys are always computed on the current
// state.
class KeyPath {
public:
    // The value at the path: an attribute's QVariant, a to-one's ManagedObjectID, an int for
    // "@count" and "length", the object's own ID for "self". Invalid when a step is absent.
    static QVariant value(const ManagedObject& object, const QStringList& path, bool saved);
    // Whether a value read at a path compares as a number (a boolean, an integer or a double).
    static bool isNumber(const QVariant& value);
    // The members of the to-many relationship at the path (empty when a step is absent).
    static QList<ManagedObject*> members(const ManagedObject& object, const QStringList& path,
                                         bool saved);

    // The slots of a path of to-one relationships ending at an attribute, from `entity`;
    // empty for any other path (derived keys, "self", "@count", "length"), which value() reads.
    static std::vector<int> attributeSlots(const EntityDescription& entity,
                                           const QStringList& path);
    // The slots of a path of to-one relationships ending at a to-many relationship, from
    // `entity`; empty for any other path. `destination` is set to the members' entity.
    static std::vector<int> toManySlots(const EntityDescription& entity, const QStringList& path,
                                        const EntityDescription** destination = nullptr);
    // How one evaluation reads attributes. `inPlaceOnly` is for readers on other threads while
    // the context's own thread holds its lock: nothing is loaded and nothing is read through the
    // parent, and a step that would need either sets `missed` instead. The first to-one step is
    // remembered, so the conditions on one object that go through the same relationship find
    // its destination once.
    struct Reading {
        bool saved = false;
        bool inPlaceOnly = false;
        bool missed = false;
        const ManagedObject* stepFrom = nullptr;
        int stepSlot = -1;
        const ManagedObject* stepTo = nullptr;
    };
    // The property at the slots from attributeSlots (a QVariant or CompactText) or toManySlots
    // (an ObjectIDSet): in place when the context holds it, else copied into `copy`; null when a
    // step is absent (or, reading in place only, missed).
    static const PropertyValue* attribute(const ManagedObject& object,
                                          const std::vector<int>& slotPath, Reading& reading,
                                          PropertyValue& copy);
    // The member of a to-many set read by attribute(), in the owner's context: null when it is
    // gone (or, reading in place only, not registered there, which sets `missed`).
    static const ManagedObject* member(const ManagedObject& owner, const ManagedObjectID& id,
                                       Reading& reading);

    // Starts reading, for a batch of objects of a context that holds every value (a root),
    // the values at the slot paths (from attributeSlots) and the first bytes of their texts.
    // Each step is taken for the whole batch before the next, so that the cache misses of the
    // batch's objects overlap instead of following one another. Reads in place only, as a
    // filter's threads do; objects of another entity are passed over. At most 32 objects.
    static void readAhead(const EntityDescription& entity, const ManagedObject* const* objects,
                          qsizetype count, const std::vector<std::vector<int>>& slotPaths);

private:
    static const ManagedObject* follow(const ManagedObject& object, const QStringList& path,
                                       qsizetype steps, bool saved);
};

} // namespace platform

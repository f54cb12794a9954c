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
    // The members of the to-many relationship at the path (empty when a step is absent).
    static QList<ManagedObject*> members(const ManagedObject& object, const QStringList& path,
                                         bool saved);

    // The slots of a path of to-one relationships ending at an attribute, from `entity`;
    // empty for any other path (derived keys, "self", "@count", "length"), which value() reads.
    static std::vector<int> attributeSlots(const EntityDescription& entity,
                                           const QStringList& path);
    // The attribute at the slots from attributeSlots: in place when the context holds it, else
    // copied into `copy`; null when a step is absent.
    static const QVariant* attribute(const ManagedObject& object, const std::vector<int>& slotPath,
                                     bool saved, QVariant& copy);

private:
    static const ManagedObject* follow(const ManagedObject& object, const QStringList& path,
                                       qsizetype steps, bool saved);
};

} // namespace platform

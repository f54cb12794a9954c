#pragma once

#include "platform/store/CompactText.h"
#include "platform/store/ManagedObjectID.h"
#include "platform/store/ObjectPool.h"

#include <QVariant>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace platform {

// The value of one stored property: an attribute's QVariant, a to-one relationship's
// destination ID (null when absent) or a to-many relationship's set of IDs. A text or URL read
// from the file, or a text written as CompactText (ManagedObject::setCompactText), may be held
// in that form; readers get it as a QVariant (see expanded).
using PropertyValue = std::variant<QVariant, ManagedObjectID, ObjectIDSet, CompactText>;
// The value with compact text decoded into a QVariant holding a QString (a QUrl for a URL).
PropertyValue expanded(const PropertyValue& held);

// What one context holds of one object and what changed in it since the last save (root) or
// push (child). Every change of that state goes through one of the named transitions below,
// so whatever comes to hang off a value (a compact or folded form) is made or dropped in one
// place. The context decides which transition applies; this type only keeps them consistent.
class ObjectState {
public:
    // From the pool: a load makes one per object.
    using Values = std::vector<PropertyValue, PoolAllocator<PropertyValue>>;

    bool isInserted() const { return inserted_; }
    bool isDeleted() const { return deleted_; }
    // Written since the last save or push, and neither inserted nor deleted.
    bool isUpdated() const;
    bool isWritten(int slot) const { return changed_[size_t(slot)]; }
    bool isEmpty() const { return values_.empty(); }

    // Root: every slot. Child: the written slots (all for an insert); the others are read
    // through the parent.
    const Values& values() const { return values_; }
    const PropertyValue& value(int slot) const {
        Q_ASSERT(size_t(slot) < values_.size());
        return values_[size_t(slot)];
    }
    // Root: the value as the store holds it (before the first write since the last save).
    const PropertyValue& savedValue(int slot) const {
        const PropertyValue* before = isWritten(slot) ? beforeWrites(slot) : nullptr;
        return before ? *before : values_[size_t(slot)];
    }
    // Child: what the parent held when the to-many slot was first written.
    const PropertyValue& valueBeforeWrites(int slot) const {
        const PropertyValue* before = beforeWrites(slot);
        Q_ASSERT(before);
        return *before;
    }

    // ---- transitions ----
    // The values read from the store or made empty for a child; nothing is changed.
    void load(Values values);
    // A new object with its initial values (in a child context, or pushed into a parent with
    // `allWritten`, so each slot goes on as a change of its own).
    void markInserted(Values values, bool allWritten = false);
    // Marks the slot as written and answers this state's own copy of it, ready to be changed.
    // `inherited` is what a child reads through its parent for a to-many slot it has not
    // written yet (nothing in a root, for a written slot or for a value the caller replaces).
    PropertyValue& markWritten(int slot, bool root, std::optional<PropertyValue> inherited);
    // A write that is not a change (awakeFromFetch, merges): the value is also what the store
    // holds, in a root.
    void writeQuietly(int slot, PropertyValue value, bool root);
    PropertyValue& quietValue(int slot) { return values_[size_t(slot)]; }
    // Root: the writes became what the store holds.
    void markSaved() { clearChanges(); }
    // Root: the values go back to what they were before the first write; nothing is changed.
    void revertWrites();
    // Whether every slot written holds the value it had before the writes again (a root's).
    bool holdsValuesBeforeWrites() const;
    // Child: its own copies are emptied, so its reads go through the parent again (after a
    // push, a rollback or a refresh).
    void resetToParent();
    // Root refresh: the slots not written take what the store holds now.
    void takeStoreValues(Values row);
    void markDeleted() { deleted_ = true; }
    void markUndeleted() { deleted_ = false; }
    // A deletion that was saved is undone: the object goes back as a new row with its values.
    void markReinserted();

private:
    struct Written {
        int slot;
        PropertyValue before;
    };
    using Before = std::vector<Written, PoolAllocator<Written>>;

    void clearChanges();
    // The value kept for the slot before its first write, if one was kept.
    const PropertyValue* beforeWrites(int slot) const;
    PropertyValue* beforeWrites(int slot);

    Values values_;
    std::vector<bool, PoolAllocator<bool>> changed_;
    // The values of the written slots before their first write since the last save or push
    // (root: the saved state; child: what the parent held, so to-many changes go back as
    // additions and removals), in the order of the writes. Only the written slots are kept:
    // an edit of one key, or a drop that gives every paper a tag, copies nothing else.
    // Held in place: a drop writes 200,000 objects, and a block of its own for each took a
    // tenth of the drop.
    Before before_;
    bool inserted_ = false;
    bool deleted_ = false;
};

} // namespace platform

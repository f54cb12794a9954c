#pragma once

#include "platform/store/CompactText.h"
#include "platform/store/ManagedObjectID.h"
#include "platform/store/ManagedObjectModel.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace platform {

class ManagedObjectContext;

// The value of one stored property: an attribute's QVariant, a to-one relationship's
// destination ID (null when absent) or a to-many relationship's set of IDs. A text read from
// the file may be held as CompactText; readers get it as a QVariant (see expanded).
using PropertyValue = std::variant<QVariant, ManagedObjectID, ObjectIDSet, CompactText>;
// The value with compact text decoded into a QVariant holding a QString.
PropertyValue expanded(const PropertyValue& held);

// One object of one context. Entity classes derive from it (the entity's factory makes them)
// and add typed accessors over the keyed ones below. An object belongs to its context and is
// touched only on that context's queue; it lives as long as its context.
//
// Writing a relationship keeps its inverse in step on the other objects of the same context.
// Every write marks the key as changed until the next save (or, in a child context, the next
// push into the parent). In a child context a property the child has not changed is read
// through the parent, so the child always sees the parent's current value.
class ManagedObject {
public:
    ManagedObject() = default;
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    ManagedObjectContext* managedObjectContext() const { return context_; }
    const ManagedObjectID& objectID() const { return id_; }
    const EntityDescription& entity() const { return *entity_; }

    bool isInserted() const { return inserted_; }
    bool isDeleted() const { return deleted_; }
    bool isUpdated() const;
    bool hasChanges() const { return inserted_ || deleted_ || isUpdated(); }
    // The keys written since the last save (or push), in slot order.
    QStringList changedKeys() const;

    // Attributes and derived keys by name; a to-one relationship answers its ManagedObject*
    // in a QVariant. Asking for an unknown key is a programming error (asserted).
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);

    std::optional<QString> text(const QString& key) const;
    void setText(const QString& key, const std::optional<QString>& value);
    std::optional<QDateTime> date(const QString& key) const;
    void setDate(const QString& key, const std::optional<QDateTime>& value);
    std::optional<QUrl> url(const QString& key) const;
    void setUrl(const QString& key, const std::optional<QUrl>& value);
    std::optional<QUuid> uuid(const QString& key) const;
    void setUuid(const QString& key, const std::optional<QUuid>& value);
    bool boolean(const QString& key) const;
    void setBoolean(const QString& key, bool value);
    qint16 integer16(const QString& key) const;
    void setInteger16(const QString& key, qint16 value);

    // Relationships. To-many sets come back ordered by object ID, so loops are repeatable.
    ManagedObject* object(const QString& key) const;
    void setObject(const QString& key, ManagedObject* destination);
    QList<ManagedObject*> objects(const QString& key) const;
    qsizetype objectCount(const QString& key) const;
    bool containsObject(const QString& key, const ManagedObject* destination) const;
    void addObject(const QString& key, ManagedObject* destination);
    void removeObject(const QString& key, ManagedObject* destination);
    void addObjects(const QString& key, const QList<ManagedObject*>& destinations);
    void removeObjects(const QString& key, const QList<ManagedObject*>& destinations);

    // The stored value of a property by slot, without change tracking side effects.
    PropertyValue primitiveValue(int slot) const;

protected:
    // Run once when the object is inserted, inside the insert; writes here are part of it.
    virtual void awakeFromInsert() {}
    // Run when the object is first read into a context; writes here do not mark it changed.
    virtual void awakeFromFetch() {}
    // Run on every inserted, updated and deleted object before a save writes it.
    virtual void willSave() {}
    // Run after a save wrote the object (deleted objects included).
    virtual void didSave() {}
    // Run when the object is deleted, before the delete rules are applied.
    virtual void prepareForDeletion() {}

private:
    friend class ManagedObjectContext;
    friend class KeyPath;

    int slotOf(const QString& key) const;
    const PropertyValue& currentValue(int slot) const;
    void writeValue(int slot, PropertyValue value);

    // The change-tracking transitions, each written once here.
    // The writes became what the store (or the parent) holds: nothing is changed any more.
    void markSaved();
    // Root: the values go back to what they were before the first write; nothing is changed.
    void revertWrites();
    // Child: its own copies are emptied, so its reads go through the parent again.
    void resetToParent();

    ManagedObjectContext* context_ = nullptr;
    const EntityDescription* entity_ = nullptr;
    ManagedObjectID id_;
    // Root context: every slot. Child context: the slots in `changed_` (all for an insert);
    // the others are read through the parent.
    std::vector<PropertyValue> values_;
    std::vector<bool> changed_;
    // The values before the first write since the last save or push (root: the saved state;
    // child: what the parent held, so to-many changes go back as additions and removals).
    std::unique_ptr<std::vector<PropertyValue>> before_;
    bool inserted_ = false;
    bool deleted_ = false;
    bool awake_ = true; // false until awakeFromFetch has run
};

} // namespace platform
Q_DECLARE_METATYPE(platform::ManagedObject*)

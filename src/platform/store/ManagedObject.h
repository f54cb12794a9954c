#pragma once

#include "platform/store/ManagedObjectID.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/ObjectPool.h"
#include "platform/store/ObjectState.h"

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
    // Objects of every entity class come from the store's pool: a load makes many at once.
    static void* operator new(std::size_t size) { return ObjectPool::allocate(size); }
    static void operator delete(void* memory, std::size_t size) noexcept {
        ObjectPool::deallocate(memory, size);
    }

    ManagedObjectContext* managedObjectContext() const { return context_; }
    const ManagedObjectID& objectID() const { return id_; }
    const EntityDescription& entity() const { return *entity_; }

    bool isInserted() const { return state_.isInserted(); }
    bool isDeleted() const { return state_.isDeleted(); }
    bool isUpdated() const { return state_.isUpdated(); }
    bool hasChanges() const { return isInserted() || isDeleted() || isUpdated(); }
    // The keys written since the last save (or push), in slot order.
    QStringList changedKeys() const;

    // Attributes and derived keys by name; a to-one relationship answers its ManagedObject*
    // in a QVariant. Asking for an unknown key is a programming error (asserted).
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);

    std::optional<QString> text(const QString& key) const;
    void setText(const QString& key, const std::optional<QString>& value);
    // A text attribute written as Latin-1 bytes already held (a restore's texts), or a URL
    // attribute as its encoded form: the same change as setText with the text or setUrl with
    // the URL, and the slot keeps the bytes, which a save binds as they are.
    void setCompactText(const QString& key, const CompactText& value);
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
    // Run on every inserted, updated and deleted object before a save writes it. An object
    // inserted and deleted since the last save is written as nothing, yet its hook runs as a
    // deletion's: what it holds outside the store (a PDF record's file) must go with it.
    virtual void willSave() {}
    // Run after a save wrote the object (deleted objects included).
    virtual void didSave() {}
    // Run when the object is deleted, before the delete rules are applied.
    virtual void prepareForDeletion() {}

private:
    friend class ManagedObjectContext;
    friend class KeyPath;

    int slotOf(const QString& key) const;
    QList<ManagedObject*> membersToChange(int slot, const QList<ManagedObject*>& destinations,
                                          bool add);

    ManagedObjectContext* context_ = nullptr;
    const EntityDescription* entity_ = nullptr;
    ManagedObjectID id_;
    ObjectState state_; // the values and their changes, changed by its named transitions only
    bool awake_ = true; // false until awakeFromFetch has run
    bool writtenAhead_ = false; // its row is in the store's open transaction (writeAhead)
    // Places in the context's sets of inserted, updated and changed objects (see PlacedObjects).
    qint32 insertedAt_ = -1;
    qint32 pendingInsertAt_ = -1;
    qint32 updatedAt_ = -1;
    qint32 pendingUpdateAt_ = -1;
};

} // namespace platform
Q_DECLARE_METATYPE(platform::ManagedObject*)

#pragma once

#include "platform/store/KeyMask.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace platform {

class ManagedObject;

// Attribute types and how a value of each is held in a QVariant:
// Text QString, Date QDateTime, URL QUrl, UUID QUuid, Boolean bool, Integer16 qint16.
// An invalid QVariant is "absent", which is distinct from empty text.
enum class AttributeType { Text, Date, URL, UUID, Boolean, Integer16 };

struct AttributeDescription {
    QString name;
    AttributeType type = AttributeType::Text;
    bool isOptional = true;
    QVariant defaultValue; // given to a new object; required for a non-optional attribute
};

// What deleting the source does to the destination: Nullify clears the inverse, Cascade
// deletes the destination objects too.
enum class DeleteRule { Nullify, Cascade };

struct RelationshipDescription {
    QString name;
    QString destinationEntity;
    QString inverseName; // every relationship has an inverse; the store keeps both in step
    bool isToMany = false;
    DeleteRule deleteRule = DeleteRule::Nullify;
};

// A read-only value computed from the object, reachable by name from predicates and sort
// descriptors. `affectedBy` names what it is computed from: the entity's own stored keys, or
// key paths through relationships, to-one or to-many ("supplementaryData.doi",
// "tags.label"). A change of one of them also reports this key as changed on every object
// that reaches the changed one through the path; a change of a relationship on the path
// counts too.
struct DerivedKeyDescription {
    QString name;
    std::function<QVariant(const ManagedObject&)> value;
    QStringList affectedBy;
};

// Derived keys of other objects that a change of one stored property affects: the objects
// are those reached from the changed one through `inversePath` (relationship slots, each in
// the entity the previous step leads to).
struct DependentKeys {
    QList<int> inversePath;
    KeyMask keyMask; // the keys, numbered in the entity they belong to
};

// One entity: its attributes, relationships and derived keys, and the class its objects are
// made of. Properties are numbered (attributes first, then relationships); the number is the
// object's slot for that property.
class EntityDescription {
public:
    using Factory = std::function<std::unique_ptr<ManagedObject>()>;

    explicit EntityDescription(QString name);

    const QString& name() const { return name_; }
    int index() const { return index_; }
    // Unique in the process, unlike the address, which a later model may reuse: what caches
    // keyed by entity compare.
    quint64 serial() const { return serial_; }

    EntityDescription& addAttribute(AttributeDescription attribute);
    EntityDescription& addRelationship(RelationshipDescription relationship);
    EntityDescription& addDerivedKey(DerivedKeyDescription key);
    // The store keeps an index on the attribute's column, and a root context's fetch of the
    // objects whose attribute equals a value reads it instead of every object (for a look-up by
    // identifier that a peer may repeat at will).
    EntityDescription& addIndex(const QString& attribute);
    // Objects of this entity are made by the factory (a subclass of ManagedObject); without
    // one they are plain ManagedObjects.
    EntityDescription& setFactory(Factory factory);
    template <class T> EntityDescription& setClass() {
        return setFactory([] { return std::unique_ptr<ManagedObject>(new T); });
    }

    const QList<AttributeDescription>& attributes() const { return attributes_; }
    const QList<RelationshipDescription>& relationships() const { return relationships_; }
    const QList<DerivedKeyDescription>& derivedKeys() const { return derivedKeys_; }
    bool isIndexed(int slot) const {
        return isAttributeSlot(slot) && indexed_.contains(attributes_[slot].name);
    }
    int propertyCount() const { return int(attributes_.size() + relationships_.size()); }

    // The slot of a stored property, or -1.
    int slot(const QString& key) const;
    bool isAttributeSlot(int slot) const { return slot >= 0 && slot < attributes_.size(); }
    const AttributeDescription& attribute(int slot) const { return attributes_[slot]; }
    const RelationshipDescription& relationship(int slot) const {
        return relationships_[slot - attributes_.size()];
    }
    const QString& propertyName(int slot) const;
    const DerivedKeyDescription* derivedKey(const QString& name) const;
    // The derived keys of the object itself that depend on the stored property.
    const QStringList& keysAffectedBy(int slot) const { return affects_[slot]; }
    // The derived keys of related objects that depend on it, resolved once by the model.
    const QList<DependentKeys>& keysAffectedAcross(int slot) const { return affectsAcross_[slot]; }
    // Every key of the entity (stored properties and derived keys), numbered by the model in
    // sorted order of their names, so a KeyMask lists its names sorted.
    const QString& keyName(int key) const { return keyNames_[key]; }
    // The stored property with the derived keys of its own object that depend on it.
    const KeyMask& keysChangedBy(int slot) const { return changes_[slot]; }

    // Set by the model when it is finished: the entity of each relationship's destination
    // and the inverse's slot there.
    const EntityDescription& destination(int slot) const { return *destinations_[slot]; }
    int inverseSlot(int slot) const { return inverseSlots_[slot]; }

    std::unique_ptr<ManagedObject> makeObject() const;

private:
    friend class ManagedObjectModel;
    int keyNumber(const QString& name) const; // of a name in keyNames_
    QString name_;
    int index_ = -1;
    quint64 serial_;
    QList<AttributeDescription> attributes_;
    QList<RelationshipDescription> relationships_;
    QList<DerivedKeyDescription> derivedKeys_;
    QStringList indexed_; // attribute names
    QHash<QString, int> slots_;
    // The slots last found, by where the key's characters lie. The keys the code names are
    // literals, the same characters in the same place on every call, and hashing them was a
    // tenth of a restore's inserts. An entry packs the place (48 bits) and the slot + 1; a hit
    // is checked against the name, so a place that later holds other characters only misses.
    mutable std::array<std::atomic<quint64>, 64> recentSlots_{};
    QList<QStringList> affects_;                   // by slot
    QList<QList<DependentKeys>> affectsAcross_;    // by slot
    QStringList keyNames_;                         // sorted, each once
    QList<KeyMask> changes_;                       // by slot
    QList<const EntityDescription*> destinations_; // by slot; null for attributes
    QList<int> inverseSlots_;                      // by slot; -1 for attributes
    Factory factory_;
};

// The compiled-in description of every entity. Built once, finished, then shared read-only
// by every store and context (so it is safe to read from any thread).
class ManagedObjectModel {
public:
    ManagedObjectModel() = default;
    ManagedObjectModel(const ManagedObjectModel&) = delete;
    ManagedObjectModel& operator=(const ManagedObjectModel&) = delete;

    EntityDescription& addEntity(const QString& name);
    // Resolves destinations, inverses and the dependencies of derived keys; throws
    // StoreError(InvalidRequest) when a relationship names an unknown entity or an inverse
    // that does not point back, or a derived key depends on a path that leads nowhere.
    void finish();

    const EntityDescription* entity(const QString& name) const;
    const QList<const EntityDescription*>& entities() const { return ordered_; }

private:
    void addDependency(EntityDescription& entity, const QString& key, const QString& path);

    std::vector<std::unique_ptr<EntityDescription>> entities_;
    QList<const EntityDescription*> ordered_;
    QHash<QString, const EntityDescription*> byName_;
    bool finished_ = false;
};

} // namespace platform

#pragma once

#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <compare>
#include <initializer_list>

namespace platform {

class EntityDescription;

// The identity of one stored object, the same in every context of its store. An ID is born
// when the object is inserted (its key comes from the store's per-entity high-water mark, so
// it is permanent at once) and never names another object, even after the object is deleted.
class ManagedObjectID {
public:
    ManagedObjectID() = default;
    ManagedObjectID(const QUuid& store, const EntityDescription* entity, qint64 key)
        : store_(store)
        , entity_(entity)
        , key_(key) {}

    bool isNull() const { return entity_ == nullptr; }
    const QUuid& storeIdentifier() const { return store_; }
    const EntityDescription* entity() const { return entity_; }
    QString entityName() const;
    qint64 key() const { return key_; }

    // "x-coredata://<STORE UUID>/<Entity>/p<key>"; ManagedObjectContext::objectIDForURI reverses
    // it. Text rather than QUrl, because QUrl would lower-case the UUID.
    QString uriRepresentation() const;

    bool operator==(const ManagedObjectID& other) const {
        return key_ == other.key_ && entity_ == other.entity_ && store_ == other.store_;
    }
    // Orders by entity, then key: the order unsorted fetches return. The members of a set share
    // their entity, so most comparisons end at the key, here without a call.
    std::strong_ordering operator<=>(const ManagedObjectID& other) const {
        if (entity_ == other.entity_ && key_ != other.key_) return key_ <=> other.key_;
        return compareFully(other);
    }

private:
    std::strong_ordering compareFully(const ManagedObjectID& other) const;

    QUuid store_;
    const EntityDescription* entity_ = nullptr;
    qint64 key_ = 0;
};

inline size_t qHash(const ManagedObjectID& id, size_t seed = 0) {
    return qHashMulti(seed, id.key(), id.entity());
}

// A set of IDs kept sorted: small (most to-many sets hold a few members), cheap to copy
// (implicitly shared) and in the order loops should see. New objects have the highest keys, so
// the common insert is an append.
class ObjectIDSet {
public:
    ObjectIDSet() = default;
    ObjectIDSet(std::initializer_list<ManagedObjectID> ids) {
        for (const ManagedObjectID& id : ids)
            insert(id);
    }

    bool contains(const ManagedObjectID& id) const {
        const auto found = std::lower_bound(ids_.cbegin(), ids_.cend(), id);
        return found != ids_.cend() && *found == id;
    }
    // Both answer whether the set changed.
    bool insert(const ManagedObjectID& id) {
        // A new set's first members come in one allocation, not one per growth step: a paper
        // is given its tags and PDF records one at a time.
        if (ids_.capacity() == 0) ids_.reserve(firstCapacity);
        if (ids_.isEmpty() || ids_.constLast() < id) {
            ids_.append(id);
            return true;
        }
        const auto found = std::lower_bound(ids_.cbegin(), ids_.cend(), id);
        if (found != ids_.cend() && *found == id) return false;
        ids_.insert(found - ids_.cbegin(), id);
        return true;
    }
    bool remove(const ManagedObjectID& id) {
        const auto found = std::lower_bound(ids_.cbegin(), ids_.cend(), id);
        if (found == ids_.cend() || !(*found == id)) return false;
        ids_.remove(found - ids_.cbegin());
        return true;
    }

    // Room for `count` members, and no more, in a list of the set's own: for a set whose final
    // size is known. A drop on a tag gives every paper's set one more member; a copy of a held
    // set, or a full one, grown by the list's own steps took up to twice the memory, all fresh.
    void reserve(qsizetype count) {
        if (count <= ids_.capacity() && ids_.isDetached()) return;
        QList<ManagedObjectID> roomy;
        roomy.reserve(std::max(count, ids_.size()));
        roomy.append(ids_);
        ids_ = std::move(roomy);
    }
    qsizetype size() const { return ids_.size(); }
    bool isEmpty() const { return ids_.isEmpty(); }
    QList<ManagedObjectID>::const_iterator begin() const { return ids_.cbegin(); }
    QList<ManagedObjectID>::const_iterator end() const { return ids_.cend(); }
    const QList<ManagedObjectID>& toList() const { return ids_; }
    bool operator==(const ObjectIDSet& other) const { return ids_ == other.ids_; }

private:
    static constexpr qsizetype firstCapacity = 4;
    QList<ManagedObjectID> ids_;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::ManagedObjectID)

#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QUuid>

#include <compare>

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
    // Orders by entity, then key: the order unsorted fetches return.
    std::strong_ordering operator<=>(const ManagedObjectID& other) const;

private:
    QUuid store_;
    const EntityDescription* entity_ = nullptr;
    qint64 key_ = 0;
};

inline size_t qHash(const ManagedObjectID& id, size_t seed = 0) {
    return qHashMulti(seed, id.key(), id.entity());
}

using ObjectIDSet = QSet<ManagedObjectID>;

} // namespace platform

Q_DECLARE_METATYPE(platform::ManagedObjectID)

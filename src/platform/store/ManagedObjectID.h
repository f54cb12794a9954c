#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <compare>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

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
// the common insert is an append. The members live in one block from the store's pool, with the
// count of sets sharing it: a library holds a set per paper and per tag, and a drop on a tag
// writes one into each paper, so each one's memory is a pool slot, not a heap allocation.
class ObjectIDSet {
public:
    ObjectIDSet() = default;
    ObjectIDSet(std::initializer_list<ManagedObjectID> ids) {
        for (const ManagedObjectID& id : ids)
            insert(id);
    }
    ObjectIDSet(const ObjectIDSet& other) noexcept
        : block_(other.block_) {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    ObjectIDSet(ObjectIDSet&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)) {}
    ObjectIDSet& operator=(ObjectIDSet other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~ObjectIDSet() { release(block_); }

    bool contains(const ManagedObjectID& id) const {
        const ManagedObjectID* found = std::lower_bound(begin(), end(), id);
        return found != end() && *found == id;
    }
    // Both answer whether the set changed.
    bool insert(const ManagedObjectID& id);
    bool remove(const ManagedObjectID& id);

    // Room for `count` members, and no more, in a block of the set's own: for a set whose final
    // size is known. A drop on a tag gives every paper's set one more member; a copy of a held
    // set, or a full one, grown by doubling took up to twice the memory, all fresh.
    void reserve(qsizetype count);
    qsizetype size() const { return block_ ? block_->size : 0; }
    bool isEmpty() const { return size() == 0; }
    const ManagedObjectID* begin() const { return block_ ? block_->ids() : nullptr; }
    const ManagedObjectID* end() const { return begin() + size(); }
    bool operator==(const ObjectIDSet& other) const {
        return std::equal(begin(), end(), other.begin(), other.end());
    }

private:
    struct alignas(16) Block {
        std::atomic<int> refs;
        int size;
        int capacity;
        ManagedObjectID* ids() {
            return std::launder(reinterpret_cast<ManagedObjectID*>(this + 1));
        }
    };
    static_assert(sizeof(Block) == 16 && alignof(ManagedObjectID) <= 16);
    static_assert(std::is_trivially_copyable_v<ManagedObjectID> &&
                  std::is_trivially_destructible_v<ManagedObjectID>);

    // Makes the block the set's own, with room for at least `needed` members.
    void makeRoom(qsizetype needed);
    bool own() const;
    // Moves the members to a new block of the set's own.
    void reallocate(qsizetype capacity);
    static void release(Block* block) noexcept;

    static constexpr qsizetype firstCapacity = 4;
    Block* block_ = nullptr;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::ManagedObjectID)

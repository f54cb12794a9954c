/*
 * Gives object IDs their text form and full ordering, and gives sorted ID sets copy-on-write
 * storage. Both changing calls find the place by binary search or at the end, then go through
 * makeRoom, which hands the set a block it alone holds before any member moves. Copies share a
 * block until one changes; the last holder returns it to the pool.
 */
#include "platform/store/ManagedObjectID.h"

#include "platform/store/ManagedObjectModel.h"
#include "platform/store/ObjectPool.h"

#include <cstring>

namespace platform {

QString ManagedObjectID::entityName() const {
    return entity_ ? entity_->name() : QString();
}

QString ManagedObjectID::uriRepresentation() const {
    if (isNull()) return {};
    return QStringLiteral("x-coredata://%1/%2/p%3")
        .arg(store_.toString(QUuid::WithoutBraces).toUpper(), entity_->name())
        .arg(key_);
}

// Reached from the inline comparison when the entities differ or the keys are equal. A null entity
// counts as -1, so null IDs sort first; the store only breaks ties.
std::strong_ordering ManagedObjectID::compareFully(const ManagedObjectID& other) const {
    const int left = entity_ ? entity_->index() : -1;
    const int right = other.entity_ ? other.entity_->index() : -1;
    if (left != right) return left <=> right;
    if (key_ != other.key_) return key_ <=> other.key_;
    if (store_ == other.store_) return std::strong_ordering::equal;
    return store_ < other.store_ ? std::strong_ordering::less : std::strong_ordering::greater;
}

namespace {

// The 16 is the block's header, as the header file asserts. Allocation and release must both pass
// the same capacity here.
std::size_t blockBytes(qsizetype capacity) {
    return 16 + std::size_t(capacity) * sizeof(ManagedObjectID);
}

} // namespace

bool ObjectIDSet::insert(const ManagedObjectID& id) {
    const qsizetype count = size();
    qsizetype at = count;
    if (count > 0 && !(begin()[count - 1] < id)) {
        const ManagedObjectID* found = std::lower_bound(begin(), end(), id);
        if (found != end() && *found == id) return false;
        at = found - begin();
    }
    // This may replace the block, so the place is kept as an index, not a pointer.
    makeRoom(count + 1);
    ManagedObjectID* ids = block_->ids();
    std::memmove(static_cast<void*>(ids + at + 1), ids + at,
                 std::size_t(count - at) * sizeof(ManagedObjectID));
    new (ids + at) ManagedObjectID(id);
    ++block_->size;
    return true;
}

bool ObjectIDSet::remove(const ManagedObjectID& id) {
    const ManagedObjectID* found = std::lower_bound(begin(), end(), id);
    if (found == end() || !(*found == id)) return false;
    const qsizetype at = found - begin();
    const qsizetype count = size();
    // Adds no room: it only detaches a shared block, so other copies keep the member.
    makeRoom(count);
    ManagedObjectID* ids = block_->ids();
    std::memmove(static_cast<void*>(ids + at), ids + at + 1,
                 std::size_t(count - at - 1) * sizeof(ManagedObjectID));
    --block_->size;
    return true;
}

void ObjectIDSet::reserve(qsizetype count) {
    if (own() && count <= block_->capacity) return;
    reallocate(std::max(count, size()));
}

// A shared set of 4 gets room for 5 on insert; growing again, now its own, it gets 10.
void ObjectIDSet::makeRoom(qsizetype needed) {
    if (!own())
        // Most copies change once: room for just that, or the first few of a new set.
        reallocate(isEmpty() ? std::max(needed, firstCapacity) : needed);
    else if (needed > block_->capacity)
        reallocate(std::max(needed, qsizetype(block_->capacity) * 2));
}

bool ObjectIDSet::own() const {
    // Acquire pairs with the decrement in release: another thread's last use of the block comes
    // before writes here.
    return block_ && block_->refs.load(std::memory_order_acquire) == 1;
}

void ObjectIDSet::reallocate(qsizetype capacity) {
    const qsizetype count = size();
    auto* grown =
        new (ObjectPool::allocate(blockBytes(capacity))) Block{1, int(count), int(capacity)};
    if (count > 0)
        std::memcpy(static_cast<void*>(grown->ids()), begin(),
                    std::size_t(count) * sizeof(ManagedObjectID));
    // Released only after the copy, which still reads the old block.
    release(std::exchange(block_, grown));
}

void ObjectIDSet::release(Block* block) noexcept {
    if (!block || block->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    ObjectPool::deallocate(block, blockBytes(block->capacity));
}

} // namespace platform

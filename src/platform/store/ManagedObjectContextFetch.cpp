#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectComparator.h"

namespace platform {

void ManagedObjectContext::loadAll(const EntityDescription& entity) {
    if (loadedAll_[entity.index()]) return;
    auto& objects = registry_[entity.index()];
    const bool none = objects.empty(); // then no row can be held already
    for (auto& [key, row] : store_->loadAll(entity)) {
        if (!none && objects.count(key)) continue;
        auto object = entity.makeObject();
        object->values_ = std::move(row);
        object->awake_ = false;
        adopt(store_->objectID(entity, key), std::move(object));
    }
    loadedAll_[entity.index()] = true;
}

// The IDs of the entity's objects in this context, in key order: with `saved`, as the parent
// (or the store) holds them; otherwise with this context's inserts and deletes applied.
std::vector<ManagedObjectID> ManagedObjectContext::liveIDs(const EntityDescription& entity,
                                                           bool saved) {
    std::vector<ManagedObjectID> ids;
    if (isRoot()) {
        loadAll(entity);
        for (const auto& [key, object] : registry_[entity.index()])
            if (saved ? !object->inserted_ : !object->deleted_) ids.push_back(object->id_);
        return ids;
    }
    {
        Lock parentLock(parent_->mutex_);
        ids = parent_->liveIDs(entity, false);
    }
    if (saved) return ids;
    std::erase_if(ids, [this](const ManagedObjectID& id) {
        const ManagedObject* object = registered(id);
        return object && object->deleted_;
    });
    const size_t inherited = ids.size();
    for (const auto& [key, object] : registry_[entity.index()])
        if (object->inserted_ && !object->deleted_) ids.push_back(object->id_);
    std::inplace_merge(ids.begin(), ids.begin() + inherited, ids.end());
    return ids;
}

QList<ManagedObject*> ManagedObjectContext::fetchLocked(const FetchRequest& request, bool countOnly,
                                                        int* count) {
    const EntityDescription& entity = entityNamed(request.entityName);
    const bool saved = !request.includesPendingChanges;
    QList<ManagedObject*> results;
    int matches = 0;
    try {
        for (const ManagedObjectID& id : liveIDs(entity, saved)) {
            ManagedObject* object = materialize(id);
            if (!object) continue;
            if (request.predicate && !request.predicate->evaluate(*object, saved)) continue;
            ++matches;
            if (!countOnly) results << object;
        }
    } catch (const StoreError& error) {
        if (error.code() == StoreError::Code::InvalidRequest) throw;
        throw StoreError(StoreError::Code::FetchFailed, error.message());
    }
    if (count) *count = request.fetchLimit > 0 ? std::min(matches, request.fetchLimit) : matches;
    if (countOnly) return {};
    ObjectComparator(request.sortDescriptors).sortHoldingLock(results, saved);
    if (request.fetchLimit > 0 && results.size() > request.fetchLimit)
        results.resize(request.fetchLimit);
    return results;
}

QList<ManagedObject*> ManagedObjectContext::fetch(const FetchRequest& request) {
    assertOnQueue();
    Lock lock(mutex_);
    QList<ManagedObject*> results = fetchLocked(request, false, nullptr);
    for (ManagedObject* object : results)
        vend(object);
    return results;
}

int ManagedObjectContext::count(const FetchRequest& request) {
    assertOnQueue();
    Lock lock(mutex_);
    int found = 0;
    fetchLocked(request, true, &found);
    return found;
}

QList<ManagedObject*> ManagedObjectContext::filtered(const QList<ManagedObject*>& objects,
                                                     const Predicate& predicate) {
    assertOnQueue();
    Lock lock(mutex_);
    QList<ManagedObject*> kept;
    for (ManagedObject* object : objects)
        if (predicate.evaluate(*object)) kept << object;
    return kept;
}

} // namespace platform

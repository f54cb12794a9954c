#include "platform/store/KeyPath.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectComparator.h"
#include "platform/store/WorkerPool.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <thread>

namespace platform {

struct ManagedObjectContext::BackgroundLoad {
    const EntityDescription* entity = nullptr;
    std::atomic<bool> cancelled = false;
    std::mutex mutex;
    std::condition_variable readEnded;
    bool read = false; // under `mutex`; then the three below are set
    bool failed = false;
    quint64 saves = 0;
    std::vector<std::pair<qint64, PersistentStore::Row>> rows;
    size_t adopted = 0; // the rest under the context's lock
    bool finished = false;
    bool ended = false; // under `mutex`: the thread registers nothing more
    std::condition_variable threadEnded;
    std::thread thread;
};

void ManagedObjectContext::loadInBackground(const QString& entityName) {
    const EntityDescription& entity = entityNamed(entityName);
    std::shared_ptr<BackgroundLoad> earlier;
    {
        Lock lock(mutex_);
        if (!isRoot() || loadedAll_[entity.index()]) return;
        if (backgroundLoad_ && !backgroundLoad_->finished) return;
        earlier = std::move(backgroundLoad_);
        backgroundLoad_ = std::make_shared<BackgroundLoad>();
        BackgroundLoad* load = backgroundLoad_.get();
        load->entity = &entity;
        // The context waits for this thread before it goes, so `this` outlives it.
        load->thread = std::thread([this, load] {
            std::vector<std::pair<qint64, PersistentStore::Row>> rows;
            quint64 saves = 0;
            bool failed = false;
            try {
                rows = store_->loadAllAside(*load->entity, saves, load->cancelled);
            } catch (const StoreError&) {
                failed = true; // a later need loads as before, where the error reaches its caller
            }
            {
                std::lock_guard ended(load->mutex);
                load->rows = std::move(rows);
                load->saves = saves;
                load->failed = failed || load->cancelled;
                load->read = true;
            }
            load->readEnded.notify_all();
            // A part at a time, so that the main thread waits for the lock one part at most.
            constexpr size_t part = 4096;
            bool more = true;
            while (more && !load->cancelled) {
                Lock registering(mutex_);
                more = adoptBackgroundRows(*load, part);
            }
            {
                std::lock_guard ended(load->mutex);
                load->ended = true;
            }
            load->threadEnded.notify_all();
        });
    }
    // A finished read's thread takes the lock at most once more, to find it finished.
    if (earlier) earlier->thread.join();
}

void ManagedObjectContext::waitForBackgroundLoad() {
    std::shared_ptr<BackgroundLoad> load;
    {
        Lock lock(mutex_);
        load = backgroundLoad_;
    }
    if (!load) return;
    std::unique_lock ended(load->mutex);
    load->threadEnded.wait(ended, [&load] { return load->ended; });
}

void ManagedObjectContext::stopBackgroundLoad() {
    if (!backgroundLoad_) return;
    backgroundLoad_->cancelled = true;
    backgroundLoad_->thread.join();
}

bool ManagedObjectContext::adoptBackgroundRows(BackgroundLoad& background, size_t most) {
    BackgroundLoad* load = &background;
    if (load->finished) return false;
    {
        std::lock_guard ended(load->mutex);
        if (!load->read) return true;
    }
    const EntityDescription& entity = *load->entity;
    const auto finish = [load] {
        load->finished = true;
        load->rows = {};
        return false;
    };
    // A save since the read began (or under way as it began) may have changed those rows.
    if (load->failed || loadedAll_[entity.index()] || load->saves % 2 != 0 ||
        store_->savesSoFar() != load->saves)
        return finish();
    auto& objects = registry_[entity.index()];
    const size_t end =
        std::min(load->rows.size(), load->adopted + std::min(most, load->rows.size()));
    for (; load->adopted < end; ++load->adopted) {
        auto& [key, row] = load->rows[load->adopted];
        // This context's own, loaded or changed meanwhile, stays.
        if (!objects.find(key)) adoptRow(store_->objectID(entity, key), std::move(row));
    }
    if (load->adopted < load->rows.size()) return true;
    loadedAll_[entity.index()] = true;
    return finish();
}

bool ManagedObjectContext::finishBackgroundLoad(const EntityDescription* entity) {
    BackgroundLoad* load = backgroundLoad_.get();
    if (!load || load->finished || (entity && load->entity != entity)) return false;
    {
        std::unique_lock ended(load->mutex);
        load->readEnded.wait(ended, [load] { return load->read; });
    }
    adoptBackgroundRows(*load, std::numeric_limits<size_t>::max());
    return true;
}

void ManagedObjectContext::loadAll(const EntityDescription& entity, const ColumnCondition* only) {
    finishBackgroundLoad(&entity);
    if (loadedAll_[entity.index()]) return;
    auto& objects = registry_[entity.index()];
    const bool none = objects.empty(); // then no row can be held already
    for (auto& [key, row] : store_->loadAll(entity, only))
        if (none || !objects.find(key)) adoptRow(store_->objectID(entity, key), std::move(row));
    if (!only) loadedAll_[entity.index()] = true;
}

// Before the entity is loaded, a predicate that only tests attributes for nil is answered by
// the store for the rows this context does not hold: such an object has no pending change, so
// its row decides as the object would. Only those rows are read (a large entity's texts are
// most of its load; a child's fetch is a background task's, made once); the objects held,
// changed or not, are judged by the caller on what they hold, as after a full load.
QList<ManagedObject*> ManagedObjectContext::candidates(const EntityDescription& entity,
                                                       const Predicate& predicate) {
    std::optional<ColumnCondition> condition;
    if (!loadedAll_[entity.index()]) condition = predicate.columnCondition(entity);
    loadAll(entity, condition ? &*condition : nullptr);
    QList<ManagedObject*> objects;
    registry_[entity.index()].appendInKeyOrder(objects);
    return objects;
}

// The saved rows hold the value as the file's index finds it; an object inserted or changed
// since may hold it too, and one changed or deleted may no longer: the caller judges each
// candidate on what it holds, as after a full load.
QList<ManagedObject*> ManagedObjectContext::indexedCandidates(const EntityDescription& entity,
                                                              int slot, const QVariant& value) {
    QList<ManagedObject*> objects;
    for (const qint64 key : store_->keysWithValue(entity, slot, value))
        if (ManagedObject* object = readObject(store_->objectID(entity, key))) objects << object;
    const auto changed = [&](ManagedObject* object) {
        if (object->entity_ == &entity && !objects.contains(object)) objects << object;
    };
    for (ManagedObject* object : inserted_)
        changed(object);
    for (ManagedObject* object : updated_)
        changed(object);
    std::sort(objects.begin(), objects.end(), [](const ManagedObject* a, const ManagedObject* b) {
        return a->id_.key() < b->id_.key();
    });
    return objects;
}

// The IDs of the entity's objects in this context, in key order: with `saved`, as the parent
// (or the store) holds them; otherwise with this context's inserts and deletes applied.
std::vector<ManagedObjectID> ManagedObjectContext::liveIDs(const EntityDescription& entity,
                                                           bool saved) {
    std::vector<ManagedObjectID> ids;
    if (isRoot()) {
        loadAll(entity);
        for (const auto& [key, object] : registry_[entity.index()])
            if (saved ? !object->isInserted() : !object->isDeleted()) ids.push_back(object->id_);
        return ids;
    }
    {
        Lock parentLock(parent_->mutex_);
        ids = parent_->liveIDs(entity, false);
    }
    if (saved) return ids;
    std::erase_if(ids, [this](const ManagedObjectID& id) {
        const ManagedObject* object = registered(id);
        return object && object->isDeleted();
    });
    const size_t inherited = ids.size();
    for (const auto& [key, object] : registry_[entity.index()])
        if (object->isInserted() && !object->isDeleted()) ids.push_back(object->id_);
    std::inplace_merge(ids.begin(), ids.begin() + inherited, ids.end());
    return ids;
}

QList<ManagedObject*> ManagedObjectContext::fetchLocked(const FetchRequest& request, bool countOnly,
                                                        int* count) {
    const EntityDescription& entity = entityNamed(request.entityName);
    const bool saved = !request.includesPendingChanges;
    QList<ManagedObject*> results;
    try {
        // A root holds every object once the entity is loaded: they are taken from its registry
        // in key order, and the deleted (or, as saved, the inserted) ones are passed over with
        // the predicate's verdicts, on the pool's threads for a large entity.
        if (isRoot()) {
            if (const auto indexed =
                    request.predicate ? request.predicate->indexedEquality(entity) : std::nullopt) {
                results = indexedCandidates(entity, indexed->first, indexed->second);
            } else {
                // The windows fetch through the root again and again: it loads the entity once.
                loadAll(entity);
                registry_[entity.index()].appendInKeyOrder(results);
            }
            results = matching(results, request.predicate.value_or(Predicate()), saved, true);
        } else if (request.predicate && request.predicate->readsInPlace(entity) &&
                   inserted_.isEmpty() && updated_.isEmpty() && deleted_.isEmpty()) {
            // A child without changes sees exactly what its parent holds, saved or not: the
            // parent's objects are judged where they are (on several threads for a long list)
            // and only those accepted are made here, not a copy of every object of the entity.
            // Only for stored values: a derived key is computed on its object's own queue.
            QList<ManagedObject*> accepted;
            {
                Lock parentLock(parent_->mutex_);
                if (parent_->isRoot()) {
                    accepted = parent_->matching(parent_->candidates(entity, *request.predicate),
                                                 *request.predicate, false, true);
                } else {
                    for (const ManagedObjectID& id : parent_->liveIDs(entity, false))
                        if (ManagedObject* object = parent_->materialize(id)) accepted << object;
                    accepted = parent_->matching(accepted, *request.predicate, false);
                }
            }
            for (const ManagedObject* object : accepted)
                if (ManagedObject* own = materialize(object->id_)) results << own;
        } else {
            for (const ManagedObjectID& id : liveIDs(entity, saved))
                if (ManagedObject* object = materialize(id)) results << object;
            if (request.predicate) results = matching(results, *request.predicate, saved);
        }
    } catch (const StoreError& error) {
        if (error.code() == StoreError::Code::InvalidRequest) throw;
        throw StoreError(StoreError::keepingDamage(StoreError::Code::FetchFailed, error),
                         error.message());
    }
    const int matches = int(results.size());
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
    return matching(objects, predicate, false);
}

QList<ManagedObject*> ManagedObjectContext::matching(const QList<ManagedObject*>& objects,
                                                     const Predicate& predicate, bool saved,
                                                     bool liveOnly) {
    // Live: not deleted, or as saved not inserted (the objects a fetch of a root answers).
    const auto live = [saved, liveOnly](const ManagedObject& object) {
        return !liveOnly || (saved ? !object.isInserted() : !object.isDeleted());
    };
    QList<ManagedObject*> kept;
    // Below this a filter is quicker than waking the pool.
    constexpr qsizetype parallelFrom = 2048;
    constexpr qsizetype partSize = 512;
    const qsizetype count = objects.size();
    // The pool starts with the first large list, not with every small fetch.
    if (count < parallelFrom || WorkerPool::shared().threadCount() == 0 ||
        !predicate.readsInPlace(objects.first()->entity())) {
        // A long list waits for a background read rather than read objects one by one.
        if (count >= parallelFrom) finishBackgroundLoad();
        for (ManagedObject* object : objects)
            if (live(*object) && predicate.evaluate(*object, saved)) kept << object;
        return kept;
    }
    // The pool's threads only read, while this thread holds the lock that every writer of this
    // context (and every child reading through it) takes. What they cannot decide in place (an
    // object not loaded yet, a value read through the parent) is decided here afterwards, in
    // the list's order.
    enum Verdict : quint8 { Rejected, Accepted, Undecided };
    std::vector<Verdict> verdicts(size_t(count), Undecided);
    // A root holds every value in place: what the condition reads is read ahead a batch at a
    // time, since otherwise each object waits in turn for its values, its to-one destinations
    // and its texts, one cache miss after another (most of a text search over a large library).
    const EntityDescription& entity = *objects.first()->entity_;
    const std::vector<std::vector<int>> paths =
        isRoot() ? predicate.attributeSlotPaths(entity) : std::vector<std::vector<int>>();
    constexpr qsizetype batch = 16;
    WorkerPool::shared().runInParts(count, partSize, 0, [&](qsizetype begin, qsizetype end) {
        const auto readAhead = [&](qsizetype from) {
            if (!paths.empty() && from < end)
                KeyPath::readAhead(entity, &objects[from], std::min(batch, end - from), paths);
        };
        readAhead(begin);
        for (qsizetype i = begin; i < end; ++i) {
            // The next batch while this one is judged.
            if ((i - begin) % batch == 0) readAhead(i + batch);
            const ManagedObject* object = objects[i];
            if (object->entity_ != &entity) continue;
            if (!live(*object)) {
                verdicts[size_t(i)] = Rejected;
                continue;
            }
            try {
                if (const std::optional<bool> verdict = predicate.evaluateInPlace(*object, saved))
                    verdicts[size_t(i)] = *verdict ? Accepted : Rejected;
            } catch (const StoreError&) {
                // Left undecided: evaluated here again, where the error reaches the caller.
            }
        }
    });
    // What waits on a background read is judged once it is registered, still on the threads.
    if (std::find(verdicts.begin(), verdicts.end(), Undecided) != verdicts.end() &&
        finishBackgroundLoad())
        return matching(objects, predicate, saved, liveOnly);
    for (qsizetype i = 0; i < count; ++i) {
        const Verdict verdict = verdicts[size_t(i)];
        if (verdict == Accepted ||
            (verdict == Undecided && live(*objects[i]) && predicate.evaluate(*objects[i], saved)))
            kept << objects[i];
    }
    return kept;
}

// Read in place on the filter's threads, the next objects' values fetched ahead; an object
// whose value this context reads through its parent is read on this thread afterwards.
bool ManagedObjectContext::attributeValues(const QList<ManagedObject*>& objects, int slot,
                                           std::vector<QVariant>& values, int throughSlot) {
    assertOnQueue();
    const qsizetype count = objects.size();
    values.assign(size_t(count), QVariant());
    if (count == 0) return true;
    const EntityDescription* entity = objects.first()->entity_;
    const bool through = throughSlot >= 0;
    if (through &&
        (throughSlot >= entity->propertyCount() || entity->isAttributeSlot(throughSlot) ||
         entity->relationship(throughSlot).isToMany))
        return false;
    if (!(through ? entity->destination(throughSlot) : *entity).isAttributeSlot(slot)) return false;
    Lock lock(mutex_);
    // The object whose attribute is read, when this context holds the way to it in place; null
    // (and `absent` false) when it must be read through readSlot on this thread.
    const auto holderInPlace = [&](const ManagedObject& object, bool& absent) {
        if (!through) return &object;
        const PropertyValue* link = heldSlot(object, throughSlot, false);
        if (!link) return static_cast<const ManagedObject*>(nullptr);
        const ManagedObjectID& id = std::get<ManagedObjectID>(*link);
        absent = id.isNull();
        return absent ? nullptr : static_cast<const ManagedObject*>(registered(id));
    };
    std::vector<quint8> later(size_t(count), 0);
    std::atomic<bool> foreign = false;
    WorkerPool::shared().runInParts(count, 4096, 2048, [&](qsizetype from, qsizetype to) {
        constexpr qsizetype ahead = 4;
        for (qsizetype i = from; i < to; ++i) {
            if (i + 2 * ahead < to) __builtin_prefetch(objects[i + 2 * ahead]);
            if (!through && i + ahead < to && objects[i + ahead]->entity_ == entity) {
                const ObjectState::Values& next = objects[i + ahead]->state_.values();
                if (!next.empty()) __builtin_prefetch(&next[size_t(slot)]);
            }
            const ManagedObject& object = *objects[i];
            if (object.entity_ != entity || object.context_ != this) {
                foreign = true;
                return;
            }
            bool absent = false;
            const ManagedObject* holder = holderInPlace(object, absent);
            if (absent) continue;
            if (const PropertyValue* held = holder ? heldSlot(*holder, slot, false) : nullptr)
                values[size_t(i)] = std::get<QVariant>(expanded(*held));
            else
                later[size_t(i)] = 1;
        }
    });
    if (foreign) return false;
    for (qsizetype i = 0; i < count; ++i) {
        if (!later[size_t(i)]) continue;
        const ManagedObject* holder = objects[i];
        if (through) {
            const auto id = std::get<ManagedObjectID>(readSlot(*holder, throughSlot, false));
            holder = id.isNull() ? nullptr : materialize(id);
        }
        if (holder) values[size_t(i)] = std::get<QVariant>(readSlot(*holder, slot, false));
    }
    return true;
}

void ManagedObjectContext::visitMembers(const QList<ManagedObject*>& objects,
                                        const QString& entityName, const QString& key,
                                        const std::function<void(const ObjectIDSet&)>& visit) {
    assertOnQueue();
    Lock lock(mutex_);
    const EntityDescription* wanted = model().entity(entityName);
    const int slot = wanted ? wanted->slot(key) : -1;
    if (slot < 0 || wanted->isAttributeSlot(slot) || !wanted->relationship(slot).isToMany) return;
    for (const ManagedObject* object : objects) {
        if (object->entity_ != wanted) continue;
        if (object->context_ == this)
            if (const PropertyValue* held = heldSlot(*object, slot, false)) {
                visit(std::get<ObjectIDSet>(*held));
                continue;
            }
        // Read through the parent (or another context, under its own lock).
        const PropertyValue read = object->primitiveValue(slot);
        visit(std::get<ObjectIDSet>(read));
    }
}

} // namespace platform

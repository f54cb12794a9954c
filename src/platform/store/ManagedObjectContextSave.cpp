#include "platform/store/ManagedObjectContextSave.h"

#include <algorithm>
#include <utility>

namespace platform {

void ManagedObjectContext::save() {
    assertOnQueue();
    // The caller told of a save in the background may begin another.
    while (isSavingInBackground())
        finishSaveInBackground();
    processPendingChanges();
    if (!hasChanges()) return;
    if (!isRoot()) {
        pushToParent();
        return;
    }
    std::unique_ptr<RootSave> save;
    {
        Lock lock(mutex_);
        save = beginRootSave();
        writeRootSave(*save);
        endRootSave(*save);
    }
    if (save->failure) std::rethrow_exception(save->failure);
    announceSave(save->change);
}

void ManagedObjectContext::saveInBackground(std::function<void(std::exception_ptr)> finished) {
    assertOnQueue();
    Q_ASSERT(isRoot() && !queue_);
    while (isSavingInBackground())
        finishSaveInBackground();
    processPendingChanges();
    if (!hasChanges()) {
        finished(nullptr);
        return;
    }
    Lock lock(mutex_);
    std::unique_ptr<RootSave> save = beginRootSave();
    save->number = ++backgroundSaves_;
    save->finished = std::move(finished);
    save->writer = std::thread([this, &save = *save, weak = weak_from_this()] {
        writeRootSave(save);
        QMetaObject::invokeMethod(
            this,
            [weak, number = save.number] {
                if (auto self = weak.lock()) self->finishSaveInBackground(number);
            },
            Qt::QueuedConnection);
    });
    background_ = std::move(save);
}

bool ManagedObjectContext::isSavingInBackground() const {
    Lock lock(mutex_);
    return background_ != nullptr;
}

void ManagedObjectContext::endBackgroundWriting() {
    if (!background_ || background_->ended) return;
    if (background_->writer.joinable()) background_->writer.join();
    endRootSave(*background_);
}

void ManagedObjectContext::finishSaveInBackground(std::optional<quint64> number) {
    // Told by the save's thread, the end goes a part of the deletions at a time, the event loop
    // turning between parts: an undone restore's 400,000 objects leaving the registry held the
    // main thread a third of a second and more.
    constexpr size_t releasedPerTurn = 20000;
    std::unique_ptr<RootSave> save;
    {
        Lock lock(mutex_);
        if (!background_ || (number && background_->number != *number)) return;
        if (!number) {
            endBackgroundWriting();
        } else {
            if (background_->writer.joinable()) background_->writer.join();
            if (!endRootSave(*background_, releasedPerTurn)) {
                QMetaObject::invokeMethod(
                    this,
                    [weak = weak_from_this(), number] {
                        if (auto self = weak.lock()) self->finishSaveInBackground(number);
                    },
                    Qt::QueuedConnection);
                return;
            }
        }
        save = std::move(background_);
    }
    if (!save->failure) announceSave(save->change);
    save->finished(save->failure);
}

std::unique_ptr<ManagedObjectContext::RootSave> ManagedObjectContext::beginRootSave() {
    auto save = std::make_unique<RootSave>();
    // Listed once, before willSave: a listing of a restore's objects walks 400,000 of them,
    // and the batch is made from the listing's copies of their keys, not from the objects
    // reached again. willSave may change what is saved, if rarely; within it a set only
    // gains members or passes them to another, so the same sizes after it mean the same
    // members.
    std::vector<OrderEntry>& inserted = save->inserted;
    std::vector<OrderEntry>& updated = save->updated;
    std::vector<OrderEntry>& deleting = save->deleting;
    inserted = entriesInOrder(inserted_);
    updated = entriesInOrder(updated_);
    deleting = entriesInOrder(deleted_);
    for (const std::vector<OrderEntry>* entries : {&inserted, &updated})
        for (const OrderEntry& entry : *entries)
            if (!entry.object->writtenAhead_) entry.object->willSave();
    for (const OrderEntry& entry : deleting)
        entry.object->willSave();
    if (inserted.size() != size_t(inserted_.size()) || updated.size() != size_t(updated_.size()) ||
        deleting.size() != size_t(deleted_.size())) {
        inserted = entriesInOrder(inserted_);
        updated = entriesInOrder(updated_);
        deleting = entriesInOrder(deleted_);
    }
    // A restore's batch holds hundreds of thousands: grown step by step, it took a tenth
    // of the save.
    PersistentStore::Batch& batch = save->batch;
    batch.writes.reserve(inserted.size() + updated.size());
    const QList<const EntityDescription*>& entities = store_->model().entities();
    for (const std::vector<OrderEntry>* entries : {&inserted, &updated})
        for (const OrderEntry& entry : *entries)
            if (!entry.object->writtenAhead_)
                batch.writes.push_back({entities[entry.entity], entry.key, &entry.object->state_,
                                        entries == &inserted});
    return save;
}

void ManagedObjectContext::writeRootSave(RootSave& save) {
    // The deletions are listed here, on the save's own thread when it has one: an undone
    // restore deletes 400,000 objects, each of them one more read of memory far away.
    for (const OrderEntry& entry : save.deleting)
        if (!entry.object->isInserted()) save.deleted << entry.object;
    save.batch.deletes.reserve(size_t(save.deleted.size()));
    for (const ManagedObject* object : std::as_const(save.deleted))
        save.batch.deletes.push_back(object->id_);
    try {
        store_->write(save.batch); // throws, leaving everything as it was
    } catch (...) {
        save.failure = std::current_exception();
        return;
    }
    ObjectsChange& change = save.change;
    change.inserted = objectsOf(save.inserted);
    change.updated = objectsOf(save.updated);
    change.deleted = save.deleted;
    // Neighbours mostly share their keys (a drop's papers): a list is held once per run.
    std::vector<int> listAt;
    listAt.reserve(size_t(change.updated.size()));
    QList<QStringList> lists;
    for (ManagedObject* object : change.updated) {
        QStringList keys = object->changedKeys();
        if (lists.isEmpty() || lists.constLast() != keys) lists.append(std::move(keys));
        listAt.push_back(int(lists.size() - 1));
    }
    change.changedKeys = ChangedKeys(change.updated, std::move(listAt), std::move(lists));
}

bool ManagedObjectContext::endRootSave(RootSave& save, size_t mostReleased) {
    if (save.ended) return true;
    if (save.failure) {
        save.ended = true;
        // What was written ahead was taken back with the rest: the next save writes it.
        forgetWriteAhead();
        return true;
    }
    const ObjectsChange& change = save.change;
    if (!save.marked) {
        save.marked = true;
        writingAhead_ = false;
        for (const QList<ManagedObject*>* saved : {&change.inserted, &change.updated})
            for (ManagedObject* object : *saved) {
                object->state_.markSaved();
                object->writtenAhead_ = false;
            }
        inserted_.clear();
        updated_.clear();
    }
    const size_t left = save.deleting.size() - save.released;
    const size_t end = save.released + std::min(left, mostReleased);
    // Reserved once: a reserve for each part would rehash the set each time.
    if (save.released == 0) released_.reserve(released_.size() + save.deleting.size());
    std::vector<ManagedObject*> part;
    part.reserve(end - save.released);
    for (size_t at = save.released; at < end; ++at)
        part.push_back(save.deleting[at].object);
    releaseAll(part);
    save.released = end;
    if (end < save.deleting.size()) return false;
    deleted_.clear();
    save.ended = true;
    for (const QList<ManagedObject*>* saved : {&change.inserted, &change.updated, &change.deleted})
        for (ManagedObject* object : *saved)
            object->didSave();
    return true;
}

void ManagedObjectContext::announceSave(const ObjectsChange& change) {
    emit didSave(change);

    std::vector<std::shared_ptr<ManagedObjectContext>> merging;
    {
        Lock lock(mutex_);
        for (const auto& weak : children_)
            if (auto child = weak.lock(); child && child->mergesFromParent_)
                merging.push_back(std::move(child));
    }
    if (merging.empty()) return; // a restore inserts hundreds of thousands: no sets for no one
    const auto ids = [](const QList<ManagedObject*>& objects) {
        ObjectIDSet set;
        set.reserve(objects.size());
        for (const ManagedObject* object : objects)
            set.insert(object->id_); // in ID order: appends
        return set;
    };
    const ObjectIDSet insertedIDs = ids(change.inserted);
    const ObjectIDSet updatedIDs = ids(change.updated);
    const ObjectIDSet deletedIDs = ids(change.deleted);
    for (const auto& child : merging)
        child->perform([child, insertedIDs, updatedIDs, deletedIDs] {
            child->mergeParentSave(insertedIDs, updatedIDs, deletedIDs);
        });
}

void ManagedObjectContext::writeAhead(const QList<ManagedObject*>& objects,
                                      qsizetype expectedInserts) {
    assertOnQueue();
    if (!isRoot()) return;
    Lock lock(mutex_);
    endBackgroundWriting();
    PersistentStore::Batch part;
    part.writes.reserve(size_t(objects.size()));
    const QList<const EntityDescription*>& entities = store_->model().entities();
    for (const OrderEntry& entry : entriesInOrder(objects)) {
        ManagedObject* object = entry.object;
        if (!inserted_.contains(object) || object->writtenAhead_) continue;
        object->willSave();
        object->writtenAhead_ = true;
        part.writes.push_back({entities[entry.entity], entry.key, &object->state_, true});
    }
    if (part.writes.empty()) return;
    writingAhead_ = true;
    try {
        store_->writeAhead(std::move(part), expectedInserts);
    } catch (const StoreError&) {
        // Taken back by the store: the save writes everything, and meets the fault if it lasts.
        forgetWriteAhead();
    }
}

bool ManagedObjectContext::waitForWriteAhead(std::chrono::milliseconds wait) {
    assertOnQueue();
    return !writingAhead_ || store_->waitForWriteAhead(wait);
}

void ManagedObjectContext::abandonWriteAhead() {
    if (!writingAhead_) return;
    store_->abandonWriteAhead(); // its queue is drained first: it reads the objects' values
    forgetWriteAhead();
}

void ManagedObjectContext::forgetWriteAhead() {
    writingAhead_ = false;
    for (ManagedObject* object : inserted_)
        object->writtenAhead_ = false;
}

void ManagedObjectContext::pushToParent() {
    Lock lock(mutex_);
    for (ManagedObject* object : ordered(inserted_, updated_, deleted_))
        object->willSave();
    ManagedObjectContext& parent = *parent_;
    {
        Lock parentLock(parent.mutex_);
        parent.endBackgroundWriting();
        parent.pushing_ = true;
        // A large push (an import) would otherwise grow these sets step by step.
        parent.updated_.reserve(parent.updated_.size() + updated_.size());
        parent.pendingUpdated_.reserve(parent.pendingUpdated_.size() + updated_.size());
        for (ManagedObject* object : ordered(inserted_)) {
            auto copy = object->entity_->makeObject();
            copy->state_.markInserted(object->state_.values(), true);
            ManagedObject* added = parent.adopt(object->id_, std::move(copy));
            parent.inserted_.insert(added);
            parent.pendingInserted_.insert(added);
        }
        const auto pushWrites = [&parent](ManagedObject* object) {
            ManagedObject* target = parent.materialize(object->id_);
            if (!target || target->isDeleted()) return; // deleted there meanwhile: it wins
            const EntityDescription& entity = *object->entity_;
            for (int slot = 0; slot < entity.propertyCount(); ++slot) {
                if (!object->state_.isWritten(slot)) continue;
                PropertyValue value = object->state_.value(slot);
                if (auto* mine = std::get_if<ObjectIDSet>(&value)) {
                    // The parent's set with this child's additions and removals.
                    const auto& base =
                        std::get<ObjectIDSet>(object->state_.valueBeforeWrites(slot));
                    ObjectIDSet merged =
                        std::get<ObjectIDSet>(parent.readSlot(*target, slot, false));
                    for (const ManagedObjectID& id : base)
                        if (!mine->contains(id)) merged.remove(id);
                    for (const ManagedObjectID& id : *mine)
                        if (!base.contains(id)) merged.insert(id);
                    value = std::move(merged);
                }
                // The parent reads values expanded; a compact text is the same text.
                if (parent.readSlot(*target, slot, false) != expanded(value))
                    parent.writeSlot(*target, slot, std::move(value));
            }
        };
        for (ManagedObject* object : ordered(updated_)) {
            pushWrites(object);
            // From now on the object is read through the parent: reset while it is at hand,
            // rather than in a second walk over a large push's objects.
            object->state_.resetToParent();
        }
        for (ManagedObject* object : ordered(deleted_)) {
            if (object->isInserted()) continue;
            if (ManagedObject* target = parent.materialize(object->id_))
                parent.deleteLocked(*target, false);
        }
        parent.pushing_ = false;
        parent.scheduleFlush();
    }
    // From now on this context reads the pushed values through the parent.
    for (ManagedObject* object : inserted_)
        object->state_.resetToParent();
    for (ManagedObject* object : deleted_)
        release(object);
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
}

void ManagedObjectContext::mergeParentSave(const ObjectIDSet& inserted, const ObjectIDSet& updated,
                                           const ObjectIDSet& deleted) {
    {
        Lock lock(mutex_);
        for (const ManagedObjectID& id : inserted)
            if (ManagedObject* object = materialize(id)) pendingInserted_.insert(object);
        for (const ManagedObjectID& id : updated)
            if (ManagedObject* object = registered(id)) pendingRefreshed_.insert(object);
        for (const ManagedObjectID& id : deleted) {
            ManagedObject* object = registered(id);
            if (!object || object->isDeleted()) continue;
            object->state_.markDeleted();
            updated_.remove(object);
            pendingDeleted_.insert(object);
            if (auto taken = registry_[id.entity()->index()].take(id.key()))
                released_.emplace(taken.get(), std::move(taken));
        }
    }
    processPendingChanges();
}

void ManagedObjectContext::rollback() {
    assertOnQueue();
    {
        Lock lock(mutex_);
        endBackgroundWriting();
        abandonWriteAhead();
        // A new object is in one of the two sets (its deletion moves it), never both.
        const auto unmake = [this](ManagedObject* object) {
            object->state_.markDeleted();
            pendingInserted_.remove(object);
            pendingDeleted_.insert(object);
            release(object);
        };
        for (ManagedObject* object : inserted_)
            unmake(object);
        for (ManagedObject* object : deleted_)
            if (object->isInserted()) unmake(object);
        const auto restore = [this](ManagedObject* object) {
            if (object->isInserted()) return;
            if (isRoot())
                object->state_.revertWrites();
            else
                object->state_.resetToParent();
            object->state_.markUndeleted();
            pendingDeleted_.remove(object);
            pendingRefreshed_.insert(object);
        };
        // An object is either updated or deleted, never both (its deletion moves it).
        for (ManagedObject* object : updated_)
            restore(object);
        for (ManagedObject* object : deleted_)
            restore(object);
        inserted_.clear();
        updated_.clear();
        deleted_.clear();
        pendingUpdated_.clear();
    }
    if (undoManager_) undoManager_->removeAllActions();
    processPendingChanges();
}

void ManagedObjectContext::discardInserted(const QList<ManagedObject*>& objects) {
    assertOnQueue();
    QList<ManagedObjectID> gone;
    {
        Lock lock(mutex_);
        endBackgroundWriting();
        abandonWriteAhead();
        // The given objects and the new ones they own through a cascade go all at once: only
        // their links to objects that stay are taken apart, not those among themselves (a
        // restore's hundreds of thousands, one by one, kept a quit waiting for seconds). Marked
        // deleted as they are found, each is found once.
        std::vector<ManagedObject*> going;
        std::vector<ManagedObject*> savedOwned; // saved objects a cascade reaches: deleted as such
        std::vector<ManagedObject*> staying; // those that lost a link to them
        const auto take = [&going](ManagedObject* object) {
            if (!object || !object->isInserted() || object->isDeleted()) return;
            object->state_.markDeleted();
            going.push_back(object);
        };
        // Last made first: each leaves the end of the sets it was added to, which a restore's
        // tags gained in that order, instead of moving every later member of them.
        for (auto object = objects.crbegin(); object != objects.crend(); ++object)
            take(*object);
        // The unlinking goes to no undo record, as during a push.
        const bool wasPushing = std::exchange(pushing_, true);
        for (size_t at = 0; at < going.size(); ++at) {
            ManagedObject& object = *going[at];
            const EntityDescription& entity = *object.entity_;
            for (int slot = entity.attributes().size(); slot < entity.propertyCount(); ++slot) {
                const bool owns = entity.relationship(slot).deleteRule == DeleteRule::Cascade;
                const auto follow = [&](const ManagedObjectID& member) {
                    ManagedObject* other = materialize(member);
                    if (!other || (other->isInserted() && other->isDeleted())) return;
                    if (owns && other->isInserted()) {
                        take(other);
                    } else {
                        if (owns) savedOwned.push_back(other);
                        unlinkFrom(*other, entity.inverseSlot(slot), object.id_);
                        staying.push_back(other);
                    }
                };
                PropertyValue scratch;
                const PropertyValue& value = peekSlot(object, slot, scratch);
                if (const auto* set = std::get_if<ObjectIDSet>(&value)) {
                    QList<ManagedObjectID> members(set->begin(), set->end());
                    std::sort(members.begin(), members.end());
                    for (const ManagedObjectID& member : members)
                        follow(member);
                } else if (const auto& member = std::get<ManagedObjectID>(value); !member.isNull()) {
                    follow(member);
                }
            }
        }
        for (ManagedObject* object : savedOwned)
            deleteLocked(*object, false);
        pushing_ = wasPushing;
        // A saved object changed by nothing but links to them is as saved again: nothing for a
        // save to write (the quit that ended a restore saves at once).
        std::sort(staying.begin(), staying.end());
        staying.erase(std::unique(staying.begin(), staying.end()), staying.end());
        for (ManagedObject* object : staying) {
            if (isRoot() && !object->isInserted() && !object->isDeleted() &&
                object->state_.holdsValuesBeforeWrites()) {
                object->state_.revertWrites();
                updated_.remove(object);
            }
        }
        // New and gone, they are nothing for a save to write; one already told of as inserted
        // is told of as deleted.
        for (ManagedObject* object : going) {
            inserted_.remove(object);
            pendingUpdated_.remove(object);
            if (!pendingInserted_.remove(object)) pendingDeleted_.insert(object);
            gone << object->id_;
        }
        // So are new objects deleted before.
        for (auto it = deleted_.begin(); it != deleted_.end();) {
            if (!(*it)->isInserted()) {
                ++it;
                continue;
            }
            gone << (*it)->id_;
            going.push_back(*it);
            it = deleted_.erase(it);
        }
        released_.reserve(released_.size() + going.size());
        releaseAll(going);
    }
    store_->returnKeys(gone);
    if (undoManager_) undoManager_->removeAllActions();
    processPendingChanges();
}

// A saved deletion leaves the registry but stays alive with the context, so pointers that
// callers still hold do not dangle.
void ManagedObjectContext::release(ManagedObject* object) {
    ObjectRegistry& objects = registry_[object->entity_->index()];
    if (objects.find(object->id_.key()) == object)
        released_.emplace(object, objects.take(object->id_.key()));
}

void ManagedObjectContext::releaseAll(const std::vector<ManagedObject*>& objects) {
    // By entity and in key order, so that the registry takes a run of keys in a step each.
    std::vector<std::vector<qint64>> keys(registry_.size());
    for (const ManagedObject* object : objects)
        if (registry_[object->entity_->index()].find(object->id_.key()) == object)
            keys[object->entity_->index()].push_back(object->id_.key());
    for (size_t entity = 0; entity < keys.size(); ++entity) {
        std::sort(keys[entity].begin(), keys[entity].end());
        for (std::unique_ptr<ManagedObject>& object : registry_[entity].take(keys[entity]))
            released_.emplace(object.get(), std::move(object));
    }
}

} // namespace platform

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectContextSave.h"
#include "platform/store/ObjectOrder.h"
#include "platform/store/WorkerPool.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QThread>
#include <QVarLengthArray>

namespace platform {

namespace {

bool isToMany(const EntityDescription& entity, int slot) {
    return !entity.isAttributeSlot(slot) && entity.relationship(slot).isToMany;
}

PropertyValue emptyValue(const EntityDescription& entity, int slot) {
    if (entity.isAttributeSlot(slot)) return QVariant();
    if (entity.relationship(slot).isToMany) return ObjectIDSet();
    return ManagedObjectID();
}

} // namespace

std::shared_ptr<ManagedObjectContext>
ManagedObjectContext::create(std::shared_ptr<PersistentStore> store, ConcurrencyType type) {
    return std::make_shared<ManagedObjectContext>(Key{}, std::move(store), nullptr, type);
}

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::newChildContext(ConcurrencyType type) {
    auto child = std::make_shared<ManagedObjectContext>(Key{}, store_, shared_from_this(), type);
    Lock lock(mutex_);
    std::erase_if(children_, [](const auto& weak) { return weak.expired(); });
    children_.push_back(child);
    return child;
}

ManagedObjectContext::ManagedObjectContext(Key, std::shared_ptr<PersistentStore> store,
                                           std::shared_ptr<ManagedObjectContext> parent,
                                           ConcurrencyType type)
    : store_(std::move(store))
    , parent_(std::move(parent))
    , type_(type) {
    if (type_ == ConcurrencyType::PrivateQueue)
        queue_ = std::make_unique<SerialQueue>();
    else if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
    registry_.resize(store_->model().entities().size());
    loadedAll_.assign(registry_.size(), false);
}

ManagedObjectContext::~ManagedObjectContext() {
    stopBackgroundLoad();
    {
        // A save in the background reads the objects on its thread: it ends before they go.
        Lock lock(mutex_);
        endBackgroundWriting();
    }
    // The store's thread reads the objects written ahead: it ends before they go.
    if (writingAhead_) store_->abandonWriteAhead();
    // Objects go before the queue; nothing may be queued on a context that is going away,
    // since a queued block holds the context.
    registry_.clear();
    released_.clear();
}

void ManagedObjectContext::perform(std::function<void()> block) {
    auto self = shared_from_this();
    if (queue_) {
        queue_->async([self, block = std::move(block)] {
            try {
                block();
            } catch (const StoreError& error) {
                // Nobody waits for the block, and an error left on a pool thread would end the
                // program: it is thrown again on the main thread, as a queued call's own would be.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [error] { throw error; }, Qt::QueuedConnection);
            }
        });
        return;
    }
    QMetaObject::invokeMethod(
        this, [self, block = std::move(block)] { block(); }, Qt::QueuedConnection);
}

void ManagedObjectContext::performAndWait(const std::function<void()>& block) {
    if (isOnQueue()) {
        block();
        return;
    }
    if (queue_) {
        queue_->sync(block);
        return;
    }
    QMetaObject::invokeMethod(this, block, Qt::BlockingQueuedConnection);
}

void ManagedObjectContext::performBatch(const std::function<void()>& block) {
    assertOnQueue();
    Lock lock(mutex_);
    block();
}

bool ManagedObjectContext::isOnQueue() const {
    if (queue_) return queue_->isCurrent();
    return QThread::currentThread() == thread();
}

void ManagedObjectContext::assertOnQueue() const {
    Q_ASSERT_X(isOnQueue(), "ManagedObjectContext",
               "an object was touched outside its context's queue");
}

const EntityDescription& ManagedObjectContext::entityNamed(const QString& name) const {
    const EntityDescription* entity = model().entity(name);
    if (!entity)
        throw StoreError(StoreError::Code::InvalidRequest,
                         QStringLiteral("The model has no entity named \"%1\"").arg(name));
    return *entity;
}

// ---- registry ----

ManagedObject* ManagedObjectContext::registered(const ManagedObjectID& id) const {
    return registry_[id.entity()->index()].find(id.key());
}

ManagedObject* ManagedObjectContext::adopt(const ManagedObjectID& id,
                                           std::unique_ptr<ManagedObject> object) {
    const EntityDescription& entity = *id.entity();
    object->context_ = this;
    object->entity_ = &entity;
    object->id_ = id;
    if (object->state_.isEmpty()) {
        ObjectState::Values empty(size_t(entity.propertyCount())); // attributes: an empty QVariant
        for (int slot = 0; slot < entity.propertyCount(); ++slot)
            if (!entity.isAttributeSlot(slot)) empty[size_t(slot)] = emptyValue(entity, slot);
        object->state_.load(std::move(empty));
    }
    return registry_[entity.index()].insert(id.key(), std::move(object));
}

ManagedObject* ManagedObjectContext::adoptRow(const ManagedObjectID& id, PersistentStore::Row row) {
    auto object = id.entity()->makeObject();
    object->state_.load(std::move(row));
    object->awake_ = false;
    return adopt(id, std::move(object));
}

ManagedObject* ManagedObjectContext::readObject(const ManagedObjectID& id) {
    if (ManagedObject* object = registered(id)) return object;
    if (isRoot()) {
        if (loadedAll_[id.entity()->index()]) return nullptr;
        std::optional<PersistentStore::Row> row = store_->load(id);
        if (!row) return nullptr;
        return adoptRow(id, std::move(*row));
    }
    {
        Lock parentLock(parent_->mutex_);
        ManagedObject* inParent = parent_->readObject(id);
        if (!inParent || inParent->isDeleted()) return nullptr;
    }
    auto object = id.entity()->makeObject();
    object->awake_ = false;
    return adopt(id, std::move(object));
}

ManagedObject* ManagedObjectContext::materialize(const ManagedObjectID& id) {
    try {
        return readObject(id);
    } catch (const StoreError&) {
        // The store has told of it (damage or a failed read). A fault is met in every
        // accessor, where an error would end the program: the object reads as absent.
        return nullptr;
    }
}

// Runs awakeFromFetch once, the first time an object is handed out on its own queue.
ManagedObject* ManagedObjectContext::vend(ManagedObject* object) {
    if (object && !object->awake_ && isOnQueue()) {
        object->awake_ = true;
        const bool wasQuiet = quiet_;
        quiet_ = true;
        object->awakeFromFetch();
        quiet_ = wasQuiet;
    }
    return object;
}

// ---- reading and writing ----

PropertyValue ManagedObjectContext::readSlot(const ManagedObject& object, int slot, bool saved) {
    const ObjectState& state = object.state_;
    if (isRoot()) return expanded(saved ? state.savedValue(slot) : state.value(slot));
    if (state.isInserted() || (!saved && state.isWritten(slot))) return expanded(state.value(slot));
    return parent_->readForChild(object.id_, slot);
}

const PropertyValue* ManagedObjectContext::heldSlot(const ManagedObject& object, int slot,
                                                    bool saved) const {
    const ObjectState& state = object.state_;
    if (isRoot()) return saved ? &state.savedValue(slot) : &state.value(slot);
    if (state.isInserted() || (!saved && state.isWritten(slot))) return &state.value(slot);
    return nullptr;
}

PropertyValue ManagedObjectContext::readForChild(const ManagedObjectID& id, int slot) {
    Lock lock(mutex_);
    ManagedObject* object = materialize(id);
    if (!object) return emptyValue(*id.entity(), slot);
    return readSlot(*object, slot, false);
}

const PropertyValue& ManagedObjectContext::peekSlot(const ManagedObject& object, int slot,
                                                    PropertyValue& scratch) {
    const PropertyValue* held = heldSlot(object, slot, false);
    if (held && !std::holds_alternative<CompactText>(*held)) return *held;
    return scratch = readSlot(object, slot, false);
}

// Marks the slot as written and answers this context's own copy of it, ready to be changed.
PropertyValue& ManagedObjectContext::prepareWrite(ManagedObject& object, int slot) {
    changing(object);
    ObjectState& state = object.state_;
    std::optional<PropertyValue> inherited;
    if (!state.isInserted()) {
        // Only a set is changed in place; any other value is replaced whole by the caller.
        if (!isRoot() && !state.isWritten(slot) && isToMany(*object.entity_, slot))
            inherited = readSlot(object, slot, false);
        if (!state.isDeleted()) updated_.insert(&object);
    }
    PropertyValue& written = state.markWritten(slot, isRoot(), std::move(inherited));
    noteChange(object, slot);
    return written;
}

void ManagedObjectContext::writeSlot(ManagedObject& object, int slot, PropertyValue value) {
    if (quiet_) {
        changing(object);
        object.state_.writeQuietly(slot, std::move(value), isRoot());
        return;
    }
    // The old value is copied only for an undo step: sets and long texts are costly to copy.
    if (!undoManager_ || pushing_ || !undoManager_->isUndoRegistrationEnabled()) {
        prepareWrite(object, slot) = std::move(value);
        return;
    }
    PropertyValue old = readSlot(object, slot, false);
    prepareWrite(object, slot) = std::move(value);
    ManagedObject* target = &object;
    registerUndo([this, target, slot, old = std::move(old)] {
        Lock lock(mutex_);
        writeSlot(*target, slot, old);
    });
}

// Adds or removes one member of a to-many set in place (sets can be large; no copies).
void ManagedObjectContext::changeMembership(ManagedObject& object, int slot,
                                            const ManagedObjectID& member, bool add) {
    if (quiet_) {
        changing(object);
        auto& set = std::get<ObjectIDSet>(object.state_.quietValue(slot));
        add ? void(set.insert(member)) : void(set.remove(member));
        return;
    }
    auto& set = std::get<ObjectIDSet>(prepareWrite(object, slot));
    add ? void(set.insert(member)) : void(set.remove(member));
    if (undoManager_ && !pushing_) {
        ManagedObject* target = &object;
        registerUndo([this, target, slot, member, add] {
            Lock lock(mutex_);
            changeMembership(*target, slot, member, !add);
        });
    }
}

// The key, the object's derived keys that follow it, and the derived keys of the objects that
// reach it through a relationship path. The paths were resolved with the model, so a change
// costs a walk over the related objects only.
void ManagedObjectContext::noteChange(ManagedObject& object, int slot) {
    const EntityDescription& entity = *object.entity_;
    if (!object.isDeleted() && !(object.isInserted() && pendingInserted_.contains(&object)))
        pendingKeys(object) |= entity.keysChangedBy(slot);
    for (const DependentKeys& dependent : entity.keysAffectedAcross(slot))
        noteDependentKeys(object, dependent);
    scheduleFlush();
}

// Only objects registered here are reported: no one in this context holds any other, and
// they read current values when they are first handed out.
void ManagedObjectContext::noteDependentKeys(ManagedObject& object,
                                             const DependentKeys& dependent) {
    // Most paths reach one object (a supplementary's paper): no allocation for them.
    using Reached = QVarLengthArray<ManagedObject*, 4>;
    Reached reached{&object};
    for (qsizetype step = 0; step < dependent.inversePath.size() && !reached.empty(); ++step) {
        const int slot = dependent.inversePath[step];
        const bool last = step + 1 == dependent.inversePath.size();
        Reached next;
        const auto visit = [&](const ManagedObjectID& id) {
            ManagedObject* related = last ? registered(id) : materialize(id);
            if (related && !related->isDeleted()) next.push_back(related);
        };
        PropertyValue scratch;
        for (const ManagedObject* from : reached) {
            const PropertyValue& held = peekSlot(*from, slot, scratch);
            if (const auto* members = std::get_if<ObjectIDSet>(&held)) {
                for (const ManagedObjectID& id : *members)
                    visit(id);
            } else if (const auto& id = std::get<ManagedObjectID>(held); !id.isNull()) {
                visit(id);
            }
        }
        reached = std::move(next);
    }
    for (ManagedObject* target : reached) {
        if (target->isDeleted() || (target->isInserted() && pendingInserted_.contains(target)))
            continue;
        pendingKeys(*target) |= dependent.keyMask;
    }
}

KeyMask& ManagedObjectContext::pendingKeys(ManagedObject& object) {
    PendingUpdate& pending = pendingUpdated_[&object];
    if (!pending.entity) {
        pending.entity = object.entity_;
        pending.key = object.id_.key();
    }
    return pending.keys;
}

void ManagedObjectContext::link(ManagedObject& object, int slot,
                                const ManagedObjectID& destination) {
    const EntityDescription& entity = *object.entity_;
    const int inverse = entity.inverseSlot(slot);
    ManagedObject* other = materialize(destination);
    if (!other) return;
    PropertyValue scratch;
    if (isToMany(entity, slot)) {
        if (std::get<ObjectIDSet>(peekSlot(object, slot, scratch)).contains(destination)) return;
    } else {
        const auto held = std::get<ManagedObjectID>(peekSlot(object, slot, scratch));
        if (held == destination) return;
        if (!held.isNull()) unlink(object, slot, held);
    }
    if (!isToMany(*other->entity_, inverse)) {
        const auto held = std::get<ManagedObjectID>(peekSlot(*other, inverse, scratch));
        if (!held.isNull() && held != object.id_)
            if (ManagedObject* previous = materialize(held)) unlink(*previous, slot, destination);
    }
    const auto add = [this](ManagedObject& target, int targetSlot, const ManagedObjectID& id) {
        if (isToMany(*target.entity_, targetSlot))
            changeMembership(target, targetSlot, id, true);
        else
            writeSlot(target, targetSlot, id);
    };
    add(object, slot, destination);
    add(*other, inverse, object.id_);
}

void ManagedObjectContext::unlinkFrom(ManagedObject& object, int slot,
                                      const ManagedObjectID& member) {
    PropertyValue scratch;
    if (isToMany(*object.entity_, slot)) {
        if (std::get<ObjectIDSet>(peekSlot(object, slot, scratch)).contains(member))
            changeMembership(object, slot, member, false);
    } else if (std::get<ManagedObjectID>(peekSlot(object, slot, scratch)) == member) {
        writeSlot(object, slot, ManagedObjectID());
    }
}

void ManagedObjectContext::unlink(ManagedObject& object, int slot,
                                  const ManagedObjectID& destination) {
    unlinkFrom(object, slot, destination);
    if (ManagedObject* other = materialize(destination))
        unlinkFrom(*other, object.entity_->inverseSlot(slot), object.id_);
}

void ManagedObjectContext::setToOne(ManagedObject& object, int slot, ManagedObject* destination) {
    if (destination) {
        link(object, slot, destination->id_);
        return;
    }
    PropertyValue scratch;
    const auto held = std::get<ManagedObjectID>(peekSlot(object, slot, scratch));
    if (!held.isNull()) unlink(object, slot, held);
}

void ManagedObjectContext::registerUndo(UndoManager::Action action) {
    undoManager_->registerUndo(std::move(action));
    scheduleFlush();
}

// ---- insert and delete ----

ManagedObject* ManagedObjectContext::insertObject(const QString& entityName) {
    assertOnQueue();
    const EntityDescription& entity = entityNamed(entityName);
    const ManagedObjectID id = store_->newObjectID(entity);
    Lock lock(mutex_);
    endBackgroundWriting();
    auto made = entity.makeObject();
    // Built in place: a restore inserts hundreds of thousands of objects.
    ObjectState::Values initial;
    initial.reserve(size_t(entity.propertyCount()));
    for (int slot = 0; slot < entity.propertyCount(); ++slot) {
        if (entity.isAttributeSlot(slot))
            initial.emplace_back(entity.attribute(slot).defaultValue);
        else
            initial.push_back(emptyValue(entity, slot));
    }
    made->state_.markInserted(std::move(initial));
    ManagedObject* object = adopt(id, std::move(made));
    inserted_.insert(object);
    pendingInserted_.insert(object);
    pendingUpdated_.remove(object);
    scheduleFlush();
    if (undoManager_)
        registerUndo([this, object] {
            Lock lock(mutex_);
            deleteLocked(*object, false);
        });
    object->awakeFromInsert();
    return object;
}

void ManagedObjectContext::deleteObject(ManagedObject* object) {
    if (object) deleteObjects({object});
}

void ManagedObjectContext::deleteObjects(const QList<ManagedObject*>& objects) {
    assertOnQueue();
    Lock lock(mutex_);
    readDeletionReach(objects);
    for (ManagedObject* object : objects)
        if (object) deleteLocked(*object, true);
}

// A related object that cannot be read would be passed over: its own delete rule not applied
// and its link to the deleted object kept, so its row stays behind, pointing at nothing.
void ManagedObjectContext::readDeletionReach(const QList<ManagedObject*>& objects) {
    std::vector<ManagedObject*> pending;
    for (ManagedObject* object : objects)
        if (object) pending.push_back(object);
    QSet<const ManagedObject*> seen;
    PropertyValue scratch;
    while (!pending.empty()) {
        ManagedObject* object = pending.back();
        pending.pop_back();
        if (object->isDeleted() || seen.contains(object)) continue;
        seen.insert(object);
        const EntityDescription& entity = *object->entity_;
        for (int slot = entity.attributes().size(); slot < entity.propertyCount(); ++slot) {
            const bool cascades = entity.relationship(slot).deleteRule == DeleteRule::Cascade;
            const auto reach = [&](const ManagedObjectID& id) {
                ManagedObject* other = readObject(id);
                if (other && cascades) pending.push_back(other);
            };
            const PropertyValue& value = peekSlot(*object, slot, scratch);
            if (const auto* members = std::get_if<ObjectIDSet>(&value)) {
                for (const ManagedObjectID& id : *members)
                    reach(id);
            } else if (const auto& id = std::get<ManagedObjectID>(value); !id.isNull()) {
                reach(id);
            }
        }
    }
}

void ManagedObjectContext::deleteLocked(ManagedObject& object, bool runHooks) {
    if (object.isDeleted()) return;
    changing(object);
    if (runHooks) object.prepareForDeletion();
    const EntityDescription& entity = *object.entity_;
    std::vector<ManagedObject*> cascade;
    for (int slot = entity.attributes().size(); slot < entity.propertyCount(); ++slot) {
        const PropertyValue value = readSlot(object, slot, false);
        QList<ManagedObjectID> members;
        if (const auto* set = std::get_if<ObjectIDSet>(&value))
            members = QList<ManagedObjectID>(set->begin(), set->end());
        else if (!std::get<ManagedObjectID>(value).isNull())
            members << std::get<ManagedObjectID>(value);
        std::sort(members.begin(), members.end());
        for (const ManagedObjectID& member : members) {
            if (entity.relationship(slot).deleteRule == DeleteRule::Cascade)
                if (ManagedObject* other = materialize(member)) cascade.push_back(other);
            unlink(object, slot, member);
        }
    }
    object.state_.markDeleted();
    updated_.remove(&object);
    if (object.isInserted()) inserted_.remove(&object);
    deleted_.insert(&object);
    pendingUpdated_.remove(&object);
    if (!pendingInserted_.remove(&object)) pendingDeleted_.insert(&object);
    scheduleFlush();
    if (undoManager_ && !pushing_) {
        ManagedObject* target = &object;
        registerUndo([this, target] { undelete(target); });
    }
    for (ManagedObject* other : cascade)
        deleteLocked(*other, runHooks);
}

void ManagedObjectContext::undelete(ManagedObject* object) {
    Lock lock(mutex_);
    if (!object->isDeleted()) return;
    endBackgroundWriting();
    object->state_.markUndeleted();
    deleted_.remove(object);
    pendingDeleted_.remove(object);
    // An object whose deletion was already saved comes back as a new row with its old key.
    if (auto released = released_.extract(object)) {
        registry_[object->entity_->index()].insert(object->id_.key(), std::move(released.mapped()));
        object->state_.markReinserted();
    }
    if (object->isInserted()) {
        inserted_.insert(object);
        pendingInserted_.insert(object);
    } else {
        pendingKeys(*object);
        if (object->isUpdated()) updated_.insert(object);
    }
    scheduleFlush();
    if (undoManager_)
        registerUndo([this, object] {
            Lock lock(mutex_);
            deleteLocked(*object, false);
        });
}

// ---- lookup ----

ManagedObject* ManagedObjectContext::existingObject(const ManagedObjectID& id) {
    return existingObjects({id}).value(0);
}

QList<ManagedObject*> ManagedObjectContext::existingObjects(const QList<ManagedObjectID>& ids) {
    assertOnQueue();
    QList<ManagedObject*> found;
    found.reserve(ids.size());
    const EntityDescription* known = nullptr; // the last entity found to be this model's
    Lock lock(mutex_);
    for (const ManagedObjectID& id : ids) {
        if (id.isNull() || id.storeIdentifier() != store_->identifier()) continue;
        if (id.entity() != known) {
            if (model().entity(id.entityName()) != id.entity()) continue;
            known = id.entity();
        }
        try {
            ManagedObject* object = materialize(id);
            if (object && !object->isDeleted()) found << vend(object);
        } catch (const StoreError&) {
            // unreadable: as if it did not exist
        }
    }
    return found;
}

std::optional<ManagedObjectID> ManagedObjectContext::objectIDForURI(const QString& uri) const {
    static const QString scheme = QStringLiteral("x-coredata://");
    if (!uri.startsWith(scheme, Qt::CaseInsensitive)) return std::nullopt;
    const QStringList parts = uri.mid(scheme.size()).split(u'/');
    if (parts.size() != 3) return std::nullopt;
    const QUuid store = QUuid::fromString(parts[0]);
    if (store.isNull() || store != store_->identifier()) return std::nullopt;
    const EntityDescription* entity = model().entity(parts[1]);
    const QString& key = parts[2];
    if (!entity || key.size() < 2 || key.size() > 19 || key[0] != u'p') return std::nullopt;
    for (qsizetype i = 1; i < key.size(); ++i)
        if (key[i] < u'0' || key[i] > u'9') return std::nullopt;
    const qint64 number = key.mid(1).toLongLong();
    if (number <= 0) return std::nullopt;
    return store_->objectID(*entity, number);
}

int ManagedObjectContext::memberVisitors() {
    return WorkerPool::shared().threadCount() + 1;
}

void ManagedObjectContext::visitMembersInParallel(
    const QList<ManagedObject*>& objects, const QString& entityName, const QString& key,
    const std::function<void(int, const ObjectIDSet&)>& visit) {
    // Below this one thread is quicker than waking the pool, as for a filter.
    constexpr qsizetype parallelFrom = 2048;
    constexpr qsizetype partSize = 512;
    const auto onCaller = [&visit](const ObjectIDSet& members) { visit(0, members); };
    const EntityDescription* wanted = model().entity(entityName);
    const int slot = wanted ? wanted->slot(key) : -1;
    if (objects.size() < parallelFrom || memberVisitors() == 1 || slot < 0 ||
        wanted->isAttributeSlot(slot) || !wanted->relationship(slot).isToMany) {
        visitMembers(objects, entityName, key, onCaller);
        return;
    }
    assertOnQueue();
    // The pool's threads only read, while this thread holds the lock that every writer of this
    // context (and every child reading through it) takes; the objects they may not read in
    // place are left to visitMembers here afterwards, under the same lock, so every set is read
    // as of one moment.
    std::vector<QList<ManagedObject*>> left(static_cast<size_t>(memberVisitors()));
    Lock lock(mutex_);
    const qsizetype count = objects.size();
    const auto inPlace = [&](const ManagedObject& object) -> const PropertyValue* {
        if (object.entity_ != wanted || object.context_ != this) return nullptr;
        return heldSlot(object, slot, false);
    };
    WorkerPool::shared().run(int((count + partSize - 1) / partSize), [&](int part, int worker) {
        const qsizetype end = std::min(count, (part + 1) * partSize);
        // A set is three dependent reads away (the object, its values, its members), each
        // mostly a cache miss: reading ahead in steps lets the misses of several objects
        // overlap.
        constexpr qsizetype ahead = 4;
        for (qsizetype i = part * partSize; i < end; ++i) {
            if (i + 3 * ahead < end) __builtin_prefetch(objects[i + 3 * ahead]);
            if (i + 2 * ahead < end)
                if (const PropertyValue* next = inPlace(*objects[i + 2 * ahead]))
                    __builtin_prefetch(next);
            if (i + ahead < end)
                if (const PropertyValue* next = inPlace(*objects[i + ahead]))
                    if (const auto* members = std::get_if<ObjectIDSet>(next))
                        __builtin_prefetch(members->begin());
            ManagedObject* object = objects[i];
            if (object->entity_ != wanted) continue;
            if (const PropertyValue* held = inPlace(*object))
                visit(worker, std::get<ObjectIDSet>(*held));
            else
                left[size_t(worker)] << object;
        }
    });
    for (const QList<ManagedObject*>& rest : left)
        if (!rest.isEmpty()) visitMembers(rest, entityName, key, onCaller);
}

void ManagedObjectContext::refreshObject(ManagedObject* object, bool mergeChanges) {
    assertOnQueue();
    if (!object || object->isInserted()) return;
    Lock lock(mutex_);
    endBackgroundWriting();
    if (!mergeChanges) {
        if (object->isDeleted()) return;
        if (isRoot())
            object->state_.revertWrites();
        else
            object->state_.resetToParent();
        updated_.remove(object);
        pendingUpdated_.remove(object);
    }
    if (isRoot() && !object->isDeleted()) {
        // Properties without pending changes take what the store holds now; what cannot be read
        // (told by the store) leaves them as they were.
        try {
            if (std::optional<PersistentStore::Row> row = store_->load(object->id_))
                object->state_.takeStoreValues(std::move(*row));
        } catch (const StoreError&) {
        }
    }
    pendingRefreshed_.insert(object);
    scheduleFlush();
}

// ---- state ----

bool ManagedObjectContext::hasChanges() const {
    Lock lock(mutex_);
    return !inserted_.isEmpty() || !updated_.isEmpty() || !deleted_.isEmpty();
}

QList<ManagedObject*> ManagedObjectContext::insertedObjects() const {
    Lock lock(mutex_);
    return ordered(inserted_);
}

QList<ManagedObject*> ManagedObjectContext::updatedObjects() const {
    Lock lock(mutex_);
    return ordered(updated_);
}

QList<ManagedObject*> ManagedObjectContext::deletedObjects() const {
    Lock lock(mutex_);
    QList<ManagedObject*> list;
    for (ManagedObject* object : deleted_)
        if (!object->isInserted()) list << object;
    return ordered(list);
}

void ManagedObjectContext::setUndoManager(std::unique_ptr<UndoManager> manager) {
    undoManager_ = std::move(manager);
}

std::shared_ptr<void> ManagedObjectContext::cachedValue(const QString& key) const {
    Lock lock(mutex_);
    return cache_.value(key);
}

void ManagedObjectContext::setCachedValue(const QString& key, std::shared_ptr<void> value) {
    Lock lock(mutex_);
    cache_.insert(key, std::move(value));
}

void ManagedObjectContext::objectDidBeginEditing(Editor* editor) {
    assertOnQueue();
    if (editor && !editors_.contains(editor)) editors_.append(editor);
}

void ManagedObjectContext::objectDidEndEditing(Editor* editor) {
    assertOnQueue();
    editors_.removeAll(editor);
}

bool ManagedObjectContext::commitEditing() {
    assertOnQueue();
    // A copy: an editor that commits usually ends its editing and leaves the list.
    const QList<Editor*> editors = editors_;
    for (Editor* editor : editors)
        if (editors_.contains(editor) && !editor->commitEditing()) return false;
    return true;
}

// ---- change signals ----

void ManagedObjectContext::scheduleFlush() {
    if (flushScheduled_) return;
    flushScheduled_ = true;
    std::weak_ptr<ManagedObjectContext> weak = weak_from_this();
    const auto flush = [weak] {
        if (auto self = weak.lock()) self->processPendingChanges();
    };
    if (queue_)
        queue_->async(flush);
    else
        QMetaObject::invokeMethod(this, flush, Qt::QueuedConnection);
}

void ManagedObjectContext::processPendingChanges() {
    assertOnQueue();
    ObjectsChange change;
    {
        Lock lock(mutex_);
        flushScheduled_ = false;
        // A background task's context has no one listening: the report (the key names of each
        // object, the sorted lists) was most of what a large import spent announcing.
        if (isSignalConnected(QMetaMethod::fromSignal(&ManagedObjectContext::objectsDidChange)))
            change = pendingChange();
        pendingInserted_.clear();
        pendingDeleted_.clear();
        pendingRefreshed_.clear();
        pendingUpdated_.clear();
    }
    if (undoManager_ && undoManager_->groupingLevel() > 0 && !undoManager_->isUndoing() &&
        !undoManager_->isRedoing())
        undoManager_->endUndoGrouping();
    if (!change.isEmpty()) emit objectsDidChange(change);
}

ObjectsChange ManagedObjectContext::pendingChange() const {
    ObjectsChange change;
    change.inserted = ordered(pendingInserted_);
    change.deleted = ordered(pendingDeleted_);
    change.refreshed = ordered(pendingRefreshed_);
    // Each object's order was read when it was first noted: the report reaches no object. The
    // objects and their key lists go straight to their places in the report, dealt out by
    // entity, and only a run found out of order is gathered to be sorted: a drop reports
    // 200,000 objects, and each copy of them was that much more fresh memory to touch.
    std::vector<size_t> counts;
    pendingUpdated_.forEach([&counts](ManagedObject*, const PendingUpdate& pending) {
        EntryDealer::count(counts, pending.entity->index());
    });
    EntryDealer dealer(counts);
    QList<ManagedObject*> objects(qsizetype(dealer.size()));
    std::vector<int> listAt(dealer.size());
    std::vector<qint64> keyAt(dealer.size());
    // Most objects of a large change share their keys (every paper given the tag of a drop):
    // each distinct list is named once and shared. Only the first few are kept to look for.
    using KeyNumbers = QVarLengthArray<int, 16>;
    struct Named {
        const EntityDescription* entity;
        KeyNumbers numbers;
        int list;
    };
    std::vector<Named> named;
    constexpr size_t namedLimit = 16;
    QList<QStringList> lists;
    pendingUpdated_.forEach([&](ManagedObject* object, const PendingUpdate& pending) {
        Q_ASSERT(!object->isDeleted() && !pendingInserted_.contains(object));
        const EntityDescription& entity = *pending.entity;
        KeyNumbers numbers;
        pending.keys.forEach([&numbers](int key) { numbers.append(key); });
        const auto same = std::find_if(named.cbegin(), named.cend(), [&](const Named& known) {
            return known.entity == &entity && known.numbers == numbers;
        });
        int list = 0;
        if (same != named.cend()) {
            list = same->list;
        } else {
            // Key numbers follow the names' order, so the list comes out sorted.
            QStringList keys;
            for (int key : numbers)
                keys.append(entity.keyName(key));
            list = int(lists.size());
            lists.append(keys);
            if (named.size() < namedLimit) named.push_back({&entity, numbers, list});
        }
        const size_t at = dealer.place(entity.index());
        objects[qsizetype(at)] = object;
        listAt[at] = list;
        keyAt[at] = pending.key;
    });
    const auto key = [&keyAt](size_t at) { return keyAt[at]; };
    dealer.forEachRunOutOfOrder(key, [&](size_t first, size_t last) {
        std::vector<OrderEntry> run;
        run.reserve(last - first);
        for (size_t at = first; at < last; ++at)
            run.push_back({keyAt[at], 0, listAt[at], objects[qsizetype(at)]});
        EntryDealer::sortRun(run.begin(), run.end());
        for (size_t at = first; at < last; ++at) {
            objects[qsizetype(at)] = run[at - first].object;
            listAt[at] = run[at - first].carried;
        }
    });
    change.updated = objects;
    change.changedKeys = ChangedKeys(std::move(objects), std::move(listAt), std::move(lists));
    return change;
}

} // namespace platform

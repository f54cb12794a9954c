#pragma once

#include "platform/store/Editor.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectRegistry.h"
#include "platform/store/ObjectsChange.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/PlacedObjects.h"
#include "platform/store/ReentrantMutex.h"
#include "platform/store/SerialQueue.h"
#include "platform/store/UndoManager.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace platform {

// A scratch pad of objects over a store (a root context) or over another context (a child).
//
// Queues: a MainQueue context belongs to the main thread; a PrivateQueue context has its own
// serial queue, and its objects are touched only inside perform/performAndWait (asserted in
// debug builds). Internally each context guards its state with its own lock, which a child
// takes on its parent (never the other way) to read through it and to push into it.
//
// What a save writes:
// - Root: every inserted, updated and deleted object in one store transaction. Before it,
//   willSave runs on each of them; after it, didSave, and the did-save signal. On failure the
//   error is thrown and nothing in memory or in the file has changed.
// - Child (a push): exactly the changed properties, inserts and deletes go into the parent, as
//   the parent's pending changes. The child wins for the properties it changed; a to-many
//   change goes in as its additions and removals, so the parent's own edits of the same set
//   stay. No insertion hook runs in the parent and nothing is registered with its undo
//   manager. The parent reports the push in its next objects-did-change, on its own queue.
// A property a child has not changed is read through the parent, so a child always sees the
// parent's current values.
//
// Objects-did-change reports a written key with the derived keys that depend on it: on the
// object itself and on each object this context holds that reaches it through a derived key's
// relationship path (see ObjectsChange).
class ManagedObjectContext : public QObject,
                             public std::enable_shared_from_this<ManagedObjectContext> {
    Q_OBJECT
public:
    enum class ConcurrencyType { MainQueue, PrivateQueue };

    // A root context over the store; the application's view context is its MainQueue one.
    static std::shared_ptr<ManagedObjectContext>
    create(std::shared_ptr<PersistentStore> store,
           ConcurrencyType type = ConcurrencyType::MainQueue);
    // A child whose saves push into this context. Any thread may make one.
    std::shared_ptr<ManagedObjectContext>
    newChildContext(ConcurrencyType type = ConcurrencyType::PrivateQueue);
    ~ManagedObjectContext() override;

    ConcurrencyType concurrencyType() const { return type_; }
    ManagedObjectContext* parentContext() const { return parent_.get(); }
    PersistentStore& persistentStore() const { return *store_; }
    const ManagedObjectModel& model() const { return store_->model(); }

    // Runs the block on the context's queue, later (perform) or now, waiting for it
    // (performAndWait, which runs in place when already on the queue). A StoreError that a
    // perform block lets through reaches the main thread's event loop; performAndWait throws it.
    void perform(std::function<void()> block);
    void performAndWait(const std::function<void()>& block);
    bool isOnQueue() const;
    // Runs the block here, on the context's queue, with the context's lock held throughout:
    // for a loop of very many writes (a restore's millions), each of which would otherwise take
    // and give back the lock. Other threads that reach this context wait until it returns.
    void performBatch(const std::function<void()>& block);

    // Inserts a new object of the entity (made by the entity's factory) and runs its
    // awakeFromInsert. Its ID is permanent at once. An unknown entity throws StoreError.
    ManagedObject* insertObject(const QString& entityName);
    template <class T> T* insertObject(const QString& entityName) {
        return dynamic_cast<T*>(insertObject(entityName));
    }
    // Deletes the objects: prepareForDeletion, then the delete rules of their relationships.
    // Every object the deletions reach (by a delete rule, or to unlink it) is read first: when a
    // row cannot be read, StoreError is thrown and nothing is deleted.
    void deleteObject(ManagedObject* object);
    void deleteObjects(const QList<ManagedObject*>& objects);

    // The object with the ID in this context, read from the parent or the store when it is not
    // registered; nothing when it is deleted, missing or of another store.
    ManagedObject* existingObject(const ManagedObjectID& id);
    // The objects of those IDs that exist, in the IDs' order, under one lock: for the very
    // many a drag names.
    QList<ManagedObject*> existingObjects(const QList<ManagedObjectID>& ids);
    // The ID that the URI text names in this store, or nothing (another store, an unknown
    // entity, malformed text). It does not say whether the object still exists.
    std::optional<ManagedObjectID> objectIDForURI(const QString& uri) const;

    // Root: reads every stored object of the entity on a thread of its own and registers those
    // this context does not hold by then, as a full load would, a part at a time. A fetch or a
    // filter that needs them meanwhile waits for the read instead of reading them one by one; a
    // save before they are registered drops them (a later need loads as before). Does nothing
    // in a child, for an entity already loaded, or while another such read is under way.
    void loadInBackground(const QString& entityName);
    // Any thread not holding this context's lock: waits, without it, until the background read
    // under way (if any) has registered what it read or given up. A child's work calls it
    // before a fetch that would otherwise wait for the read under this lock, which every reader
    // on this context's queue needs too.
    void waitForBackgroundLoad();

    // Throws StoreError (InvalidRequest for an unknown entity or key, FetchFailed).
    QList<ManagedObject*> fetch(const FetchRequest& request);
    int count(const FetchRequest& request);
    // The objects of the list (this context's own) that the predicate accepts, in the list's
    // order, judged on their current values: the one way to filter what a window already
    // holds. A large list is read on several threads while this one holds the context's lock;
    // objects they cannot read in place (not loaded yet, read through the parent, derived keys)
    // are judged on this thread afterwards.
    QList<ManagedObject*> filtered(const QList<ManagedObject*>& objects,
                                   const Predicate& predicate);

    // For a sort by one attribute: each object's value of the attribute slot as its readers get
    // it, read in place under one lock (on the filter's threads for a long list). With
    // `throughSlot`, a to-one relationship's, the attribute is its destination's
    // ("supplementaryData.rating"), absent where there is none. False, leaving `values`
    // unspecified, when one of the objects is another context's or another entity's, or the
    // slots are not of those kinds.
    bool attributeValues(const QList<ManagedObject*>& objects, int slot,
                         std::vector<QVariant>& values, int throughSlot = -1);

    // Gives the attribute `key` of each object of the list (this context's own, of one entity)
    // the value, as setValue on each would: the same changes, reports and undo steps, under one
    // lock, for one value written to very many objects (every paper of a drop on a tag). With a
    // to-one `throughKey`, the attribute is each object's destination's ("supplementaryData"
    // then "lastOpened"); objects without one are left alone.
    void setValues(const QList<ManagedObject*>& objects, const QString& key, const QVariant& value,
                   const QString& throughKey = {});

    // Calls `visit` with the member IDs of the to-many relationship `key` of each object of the
    // list that has it (of the named entity), read where this context holds them and not copied,
    // under one lock: for counts over many objects, on this context's queue.
    void visitMembers(const QList<ManagedObject*>& objects, const QString& entityName,
                      const QString& key, const std::function<void(const ObjectIDSet&)>& visit);
    // The same on the filter's threads for a long list: visit(worker, members), `worker` below
    // memberVisitors() and each worker's calls made on one thread at a time, in no set order, so
    // a caller keeps one tally per worker and adds them up at the end. The sets the threads
    // cannot read in place (read through the parent, another context's) are visited
    // afterwards as worker 0.
    static int memberVisitors();
    void visitMembersInParallel(const QList<ManagedObject*>& objects, const QString& entityName,
                                const QString& key,
                                const std::function<void(int, const ObjectIDSet&)>& visit);

    // Turns the object back into what the parent or the store holds; with mergeChanges its
    // own pending changes stay on top. Reported as refreshed.
    void refreshObject(ManagedObject* object, bool mergeChanges);

    bool hasChanges() const;
    QList<ManagedObject*> insertedObjects() const;
    QList<ManagedObject*> updatedObjects() const;
    QList<ManagedObject*> deletedObjects() const;
    void save(); // throws StoreError; see the class comment
    // Root, main queue: the same save, for one too large to hold the window for (the timed save
    // after a drop of 100,000 papers on a tag). Here, as save() does, the pending changes are
    // reported, listed and given willSave (whose own errors are thrown here); the store writes
    // them in one transaction on a thread of this save's own while this thread's event loop
    // turns; then, in a later turn, they are marked saved (the deletions of a large save over
    // several turns, staying listed as pending until the last), did-save is emitted, merging
    // children are told, and `finished` gets the StoreError of a failed save (nothing then
    // changed) or null. Until then the context takes no change: a write, insert, deletion,
    // undo, refresh or rollback, a child's push included, waits for the writing, ends the save
    // at once and goes on after it. A save() or saveInBackground() meanwhile first ends the save
    // under way.
    void saveInBackground(std::function<void(std::exception_ptr failure)> finished);
    // A save in the background has begun and not yet told its end.
    bool isSavingInBackground() const;
    void rollback(); // drops every pending change
    // Drops objects inserted here and not saved, as if they had never been made, with the new
    // objects they own through a cascade: objects that stay lose their links to them (a saved
    // object a cascade reaches is deleted), and they leave no pending change of their own.
    // Every other pending change stays, those a child pushed meanwhile included. The undo
    // stack is cleared, as its records may name them. Their keys go back to the store
    // (PersistentStore::returnKeys).
    void discardInserted(const QList<ManagedObject*>& objects);
    // For a save too large to wait for its end (a restore): new objects whose values are
    // complete are written now, on a queue of the store's, into the transaction the next
    // save() commits, while the caller goes on making others. A write to one of them meanwhile
    // waits for that writing and has the save write everything anew, as if none had been
    // written ahead. A failure of the writing fails the save, which changes nothing, or, met
    // before it, has it write everything anew. `expectedInserts` (of one entity), told with the
    // first, chooses how the indexes are kept (PersistentStore::writeAhead). A root context's
    // only; rollback and discardInserted take back what was written.
    void writeAhead(const QList<ManagedObject*>& objects, qsizetype expectedInserts);
    // Whether what was handed to writeAhead is written, waiting at most that long
    // (PersistentStore::waitForWriteAhead).
    bool waitForWriteAhead(std::chrono::milliseconds wait);

    // Emits the pending objects-did-change now and closes the open undo group.
    void processPendingChanges();

    // A child that asks for it hears of every save of its parent (as refreshed, inserted or
    // deleted objects in its own objects-did-change).
    bool automaticallyMergesChangesFromParent() const { return mergesFromParent_; }
    void setAutomaticallyMergesChangesFromParent(bool merges) { mergesFromParent_ = merges; }

    UndoManager* undoManager() const { return undoManager_.get(); }
    void setUndoManager(std::unique_ptr<UndoManager> manager);

    // Editors holding uncommitted input for this context's objects (main thread). commitEditing
    // asks each, in the order they began, and answers false at the first refusal.
    void objectDidBeginEditing(Editor* editor);
    void objectDidEndEditing(Editor* editor);
    bool commitEditing();

    // A slot for a cache that belongs to this context and goes away with it.
    std::shared_ptr<void> cachedValue(const QString& key) const;
    void setCachedValue(const QString& key, std::shared_ptr<void> value);

signals:
    void objectsDidChange(const platform::ObjectsChange& change);
    void didSave(const platform::ObjectsChange& change);

private:
    friend class ManagedObject;
    friend class KeyPath;
    struct Key {};

public:
    ManagedObjectContext(Key, std::shared_ptr<PersistentStore> store,
                         std::shared_ptr<ManagedObjectContext> parent, ConcurrencyType type);

private:
    using Lock = std::unique_lock<ReentrantMutex>;
    const EntityDescription& entityNamed(const QString& name) const;
    bool isRoot() const { return !parent_; }

    // All below expect the lock held.
    ManagedObject* registered(const ManagedObjectID& id) const;
    // The registered object, or the one the store holds; nothing when there is none. A row that
    // cannot be read throws StoreError (the store tells of that failure itself).
    ManagedObject* readObject(const ManagedObjectID& id);
    // The same for an accessor: a row that cannot be read answers nothing.
    ManagedObject* materialize(const ManagedObjectID& id);
    ManagedObject* adopt(const ManagedObjectID& id, std::unique_ptr<ManagedObject> object);
    // Registers the object of a stored row, not yet awake.
    ManagedObject* adoptRow(const ManagedObjectID& id, PersistentStore::Row row);
    ManagedObject* vend(ManagedObject* object);
    PropertyValue readSlot(const ManagedObject& object, int slot, bool saved);
    // The value readSlot answers, in place when this context holds it (null when it is read
    // through the parent): for loops that read many objects.
    const PropertyValue* heldSlot(const ManagedObject& object, int slot, bool saved) const;
    PropertyValue readForChild(const ManagedObjectID& id, int slot);
    // What readSlot answers for the current value, without a copy where this context holds it
    // (a relationship's set, a text); otherwise read into `scratch`.
    const PropertyValue& peekSlot(const ManagedObject& object, int slot, PropertyValue& scratch);
    PropertyValue& prepareWrite(ManagedObject& object, int slot);
    void writeSlot(ManagedObject& object, int slot, PropertyValue value);
    void changeMembership(ManagedObject& object, int slot, const ManagedObjectID& member, bool add);
    void link(ManagedObject& object, int slot, const ManagedObjectID& destination);
    void unlink(ManagedObject& object, int slot, const ManagedObjectID& destination);
    // Takes the member out of the object's slot alone (the other side is left as it is).
    void unlinkFrom(ManagedObject& object, int slot, const ManagedObjectID& member);
    void setToOne(ManagedObject& object, int slot, ManagedObject* destination);
    void deleteLocked(ManagedObject& object, bool runHooks);
    // Reads every object that deleting these would reach; throws StoreError when a row cannot be.
    void readDeletionReach(const QList<ManagedObject*>& objects);
    void undelete(ManagedObject* object);
    // Registers every stored object of the entity, or with `only` those whose rows meet it
    // (the entity then still counts as not loaded).
    void loadAll(const EntityDescription& entity, const ColumnCondition* only = nullptr);
    struct BackgroundLoad;
    // The background read's rows: registers at most `most` of them once the read has ended,
    // and answers whether any remain to be registered.
    bool adoptBackgroundRows(BackgroundLoad& load, size_t most);
    // Waits for a background read under way (of the entity, or of any with none given) and
    // registers what it read; answers whether there was one.
    bool finishBackgroundLoad(const EntityDescription* entity = nullptr);
    // Root, for a child's fetch: the objects held of the entity, in key order, after
    // registering at least those that may meet the predicate (every object when it cannot be
    // said over the columns).
    QList<ManagedObject*> candidates(const EntityDescription& entity, const Predicate& predicate);
    // Root: the objects that may hold the value in the indexed attribute (the saved rows that
    // hold it, and every object of the entity inserted or changed since), in key order.
    QList<ManagedObject*> indexedCandidates(const EntityDescription& entity, int slot,
                                            const QVariant& value);
    std::vector<ManagedObjectID> liveIDs(const EntityDescription& entity, bool saved);
    QList<ManagedObject*> fetchLocked(const FetchRequest& request, bool countOnly, int* count);
    // The objects the predicate accepts, in order (on several threads for a long list); with
    // `liveOnly`, only those a fetch may answer.
    QList<ManagedObject*> matching(const QList<ManagedObject*>& objects, const Predicate& predicate,
                                   bool saved, bool liveOnly = false);
    void noteChange(ManagedObject& object, int slot);
    // The object's keys in the next report, the object added to it if need be (never an
    // inserted or deleted one: the report names those as such).
    KeyMask& pendingKeys(ManagedObject& object);
    void noteDependentKeys(ManagedObject& object, const DependentKeys& dependent);
    void scheduleFlush();
    ObjectsChange pendingChange() const; // what the next flush reports, under the lock
    struct RootSave;
    // Root, under the lock: lists the changes, runs willSave on them and makes the store's batch.
    std::unique_ptr<RootSave> beginRootSave();
    // Root: has the store write the batch and, once written, lists what the save reports. Reads
    // the objects only, which take no change meanwhile: without the lock on the save's own
    // thread. A failure is kept in the save.
    void writeRootSave(RootSave& save);
    // Root, under the lock: marks what the store wrote as saved, or forgets what was written
    // ahead when the save failed. Called until it answers true, at most `mostReleased` saved
    // deletions leaving the registry in each call; until then the deletions stay pending.
    bool endRootSave(RootSave& save, size_t mostReleased = SIZE_MAX);
    // Emits did-save and hands the saved IDs to the merging children; without the lock.
    void announceSave(const ObjectsChange& change);
    // Under the lock, before any change: a save in the background waits until its rows are
    // written and ends, so the change comes after it.
    void endBackgroundWriting();
    // Main queue: ends the save in the background (when `number` is given, only that one),
    // announces it and tells its caller.
    void finishSaveInBackground(std::optional<quint64> number = std::nullopt);
    // An object is about to change: a save in the background ends first, and when the object
    // was written ahead its row may no longer hold its values, so the writing is taken back
    // once done and the save writes everything anew.
    void changing(ManagedObject& object) {
        endBackgroundWriting();
        if (object.writtenAhead_) abandonWriteAhead();
    }
    // Takes back what was written ahead, and forgets it.
    void abandonWriteAhead();
    void forgetWriteAhead(); // after the store took it back
    void pushToParent();
    void mergeParentSave(const ObjectIDSet& inserted, const ObjectIDSet& updated,
                         const ObjectIDSet& deleted);
    void registerUndo(UndoManager::Action action);
    void assertOnQueue() const;

    std::shared_ptr<PersistentStore> store_;
    std::shared_ptr<ManagedObjectContext> parent_;
    ConcurrencyType type_;
    std::unique_ptr<SerialQueue> queue_;
    mutable ReentrantMutex mutex_;

    std::vector<ObjectRegistry> registry_; // by entity
    std::vector<bool> loadedAll_;          // root only
    std::shared_ptr<BackgroundLoad> backgroundLoad_; // root only
    void stopBackgroundLoad();
    void release(ManagedObject* object);
    void releaseAll(const std::vector<ManagedObject*>& objects); // each as release does
    // Deleted and saved; kept for pointers, by themselves: an undone restore's redo brings back
    // hundreds of thousands, each found here.
    std::unordered_map<const ManagedObject*, std::unique_ptr<ManagedObject>> released_;
    PlacedObjects<&ManagedObject::insertedAt_> inserted_;
    PlacedObjects<&ManagedObject::updatedAt_> updated_;
    QSet<ManagedObject*> deleted_;

    // The change set being gathered for the next objects-did-change.
    PlacedObjects<&ManagedObject::pendingInsertAt_> pendingInserted_;
    QSet<ManagedObject*> pendingDeleted_;
    QSet<ManagedObject*> pendingRefreshed_;
    // An updated object's written keys (numbered in its entity) with what orders it, read while
    // the object is at hand: the report then reaches no object again, where reaching each of a
    // drop's 200,000 changed objects once more took a third of the drop.
    struct PendingUpdate {
        const EntityDescription* entity = nullptr;
        qint64 key = 0;
        KeyMask keys;
    };
    PlacedValues<&ManagedObject::pendingUpdateAt_, PendingUpdate> pendingUpdated_;
    bool flushScheduled_ = false;

    bool quiet_ = false;        // writes are neither marked changed nor registered for undo
    bool writingAhead_ = false; // objects are written ahead of the next save
    bool pushing_ = false;      // a child's push is being applied: nothing goes to the undo manager
    std::atomic<bool> mergesFromParent_ = false;
    std::unique_ptr<RootSave> background_; // the save in the background until it is told
    quint64 backgroundSaves_ = 0;          // numbers each, so a late turn finds only its own
    std::unique_ptr<UndoManager> undoManager_;
    std::vector<std::weak_ptr<ManagedObjectContext>> children_;
    QHash<QString, std::shared_ptr<void>> cache_;
    QList<Editor*> editors_;
};

} // namespace platform

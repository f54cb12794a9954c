/*
 * Keeps three lists in step: all_, content_ (all_ cut down to members_) and arranged_ (what the
 * filter keeps of content_). Changes to a whole list run through rebuildContent() and arrange(),
 * which replaces arranged_ between two signals. Reports from the context instead patch the lists
 * through removeObjects() and insertObjects(), signalling the rows concerned. Inserting relies on
 * the lists already being in the comparator's order. The selection is a set of object IDs, and its
 * cached indexes must be dropped whenever arranged_ or the selection changes.
 */
#include "platform/store/ArrayController.h"

#include "platform/store/StoreError.h"

#include <algorithm>

namespace platform {

namespace {

// Above this many inserts at once, one sort of the whole content costs less than placing each.
constexpr qsizetype placedInsertsLimit = 1000;

} // namespace

ArrayController::ArrayController(std::shared_ptr<ManagedObjectContext> context, QObject* parent)
    : QObject(parent)
    , context_(std::move(context)) {
    if (context_)
        connect(context_.get(), &ManagedObjectContext::objectsDidChange, this,
                [this](const ObjectsChange& change) { contextObjectsDidChange(change); });
}

ArrayController::~ArrayController() = default;

void ArrayController::setContent(const QList<ManagedObject*>& objects) {
    followsEntity_ = false;
    all_ = objects;
    comparator_.sort(all_);
    rebuildContent();
    arrange(false);
}

void ArrayController::fetchContent() {
    followsEntity_ = true;
    // Cleared before the fetch, so an empty entity name or a failed fetch ends with no rows
    // instead of the previous ones.
    all_.clear();
    if (context_ && !entityName_.isEmpty()) {
        try {
            all_ = context_->fetch(FetchRequest(entityName_));
        } catch (const StoreError&) {
            // A failed fetch shows nothing; the store has logged why.
        }
    }
    comparator_.sort(all_);
    rebuildContent();
    arrange(false);
}

// An empty set shows nothing, while no set at all shows the whole content.
void ArrayController::setContentMembers(std::optional<QSet<ManagedObject*>> members) {
    members_ = std::move(members);
    rebuildContent();
    arrange(false);
}

void ArrayController::setFilterPredicate(std::optional<Predicate> predicate, bool narrowing) {
    // Narrowing reads arranged_ instead of content_, which pays only when an earlier filter has
    // already cut it down. With 5000 objects in content_ and 40 arranged, 40 are evaluated.
    const bool narrows = narrowing && filter_.has_value() && predicate.has_value();
    filter_ = std::move(predicate);
    arrange(narrows);
}

void ArrayController::setSortDescriptors(const QList<SortDescriptor>& descriptors) {
    comparator_ = ObjectComparator(descriptors);
    // The lists must be sorted again at once: insertionIndex() with the new comparator means
    // nothing on a list in the old order.
    rearrangeObjects();
}

void ArrayController::rearrangeObjects() {
    comparator_.sort(all_);
    rebuildContent();
    arrange(false);
}

void ArrayController::rebuildContent() {
    if (!members_) {
        content_ = all_;
        return;
    }
    content_.clear();
    for (ManagedObject* object : std::as_const(all_))
        if (members_->contains(object)) content_ << object;
}

void ArrayController::arrange(bool narrowing) {
    emit arrangedObjectsAboutToChange();
    const QList<ManagedObject*>& source = narrowing ? arranged_ : content_;
    if (!filter_) {
        arranged_ = content_;
    } else if (context_) {
        arranged_ = context_->filtered(source, *filter_);
    } else {
        // Built aside, because source may be arranged_ itself.
        QList<ManagedObject*> kept;
        for (ManagedObject* object : source)
            if (filter_->evaluate(*object)) kept << object;
        arranged_ = kept;
    }
    // keepSelection() only takes IDs away, so comparing sizes is enough to tell whether the
    // selection changed.
    const qsizetype selectedBefore = selected_.size();
    keepSelection();
    // Needed even when the same objects stay selected, since their rows may have moved; done
    // before the signal so listeners read new indexes.
    selectionMoved();
    emit arrangedObjectsChanged();
    if (selected_.size() != selectedBefore) emit selectionDidChange();
}

// An ID that is no longer arranged is forgotten, so widening the filter later does not select its
// object again.
void ArrayController::keepSelection() {
    if (selected_.isEmpty()) return;
    QSet<ManagedObjectID> kept;
    for (const ManagedObject* object : std::as_const(arranged_))
        if (selected_.contains(object->objectID())) kept.insert(object->objectID());
    selected_ = kept;
}

QList<ManagedObject*> ArrayController::selectedObjects() const {
    QList<ManagedObject*> objects;
    const QList<int> indexes = selectionIndexes();
    objects.reserve(indexes.size());
    for (int index : indexes)
        objects << arranged_[index];
    return objects;
}

QList<int> ArrayController::selectionIndexes() const {
    if (selectionIndexes_) return *selectionIndexes_;
    QList<int> indexes;
    if (!selected_.isEmpty())
        for (int i = 0; i < arranged_.size(); ++i)
            if (selected_.contains(arranged_[i]->objectID())) indexes << i;
    selectionIndexes_ = indexes;
    return indexes;
}

// Skips indexes out of range and repeats. With 5 rows, 4, 1, 4, 9 selects rows 1 and 4.
bool ArrayController::setSelectionIndexes(const QList<int>& indexes) {
    QSet<ManagedObjectID> chosen;
    QList<int> kept;
    for (int index : indexes) {
        if (index < 0 || index >= arranged_.size()) continue;
        const ManagedObjectID& id = arranged_[index]->objectID();
        if (chosen.contains(id)) continue;
        chosen.insert(id);
        kept << index;
    }
    // Compares sets of IDs, so the same rows in another order emit nothing.
    if (chosen == selected_) return true;
    selected_ = chosen;
    std::sort(kept.begin(), kept.end());
    // Stored at once, which spares the next read a scan of arranged_.
    selectionIndexes_ = kept;
    emit selectionDidChange();
    return true;
}

bool ArrayController::setSelectedObjects(const QList<ManagedObject*>& objects) {
    // Objects that are not arranged are ignored; if none is, the selection is cleared.
    QSet<const ManagedObject*> wanted(objects.begin(), objects.end());
    QList<int> indexes;
    for (int i = 0; i < arranged_.size(); ++i)
        if (wanted.contains(arranged_[i])) indexes << i;
    return setSelectionIndexes(indexes);
}

void ArrayController::removeObjectsAtArrangedObjectIndexes(const QList<int>& indexes) {
    QSet<ManagedObject*> gone;
    for (int index : indexes)
        if (index >= 0 && index < arranged_.size()) gone.insert(arranged_[index]);
    if (gone.isEmpty()) return;
    if (context_) {
        QList<ManagedObject*> live;
        for (ManagedObject* object : std::as_const(gone))
            if (!object->isDeleted()) live << object;
        // All or none, before a row goes: a failed read leaves the table as it was.
        context_->deleteObjects(live);
    }
    // A repeat for the same objects, as when the context reports their deletion, finds no row or
    // selection left and emits nothing.
    removeObjects(gone);
}

// Reads each object's ID, so the pointers must still be valid here even though the objects are
// deleted from the context.
void ArrayController::removeObjects(const QSet<ManagedObject*>& gone) {
    // Collected while arranged_ is whole: if B and D leave A, B, C, D, the signals carry 1 and 3,
    // not 1 and 2.
    QList<int> indexes;
    for (int i = 0; i < arranged_.size(); ++i)
        if (gone.contains(arranged_[i])) indexes << i;
    const auto isGone = [&gone](ManagedObject* object) { return gone.contains(object); };
    all_.removeIf(isGone);
    if (members_) {
        for (ManagedObject* object : gone)
            members_->remove(object);
        content_.removeIf(isGone);
    } else {
        content_ = all_;
    }
    bool deselected = false;
    // remove() stands first in the expression; after deselected, short-circuiting would skip every
    // removal following the first hit.
    for (const ManagedObject* object : gone)
        deselected = selected_.remove(object->objectID()) || deselected;
    selectionMoved();
    if (!indexes.isEmpty()) {
        emit arrangedObjectsAboutToBeRemoved(indexes);
        arranged_.removeIf(isGone);
        // Dropped a second time, because a listener to the signal above may have read the indexes
        // and cached them for the old rows.
        selectionMoved();
        emit arrangedObjectsRemoved(indexes);
    }
    if (deselected) emit selectionDidChange();
}

bool ArrayController::contentAdmits(const ManagedObject&) const {
    return true;
}

void ArrayController::contextObjectsDidChange(const ObjectsChange& change) {
    // Deletions apply to content set in code as well; only inserts depend on following an entity.
    if (!change.deleted.isEmpty()) {
        const QSet<ManagedObject*> gone(change.deleted.begin(), change.deleted.end());
        removeObjects(gone);
    }
    if (!followsEntity_ || change.inserted.isEmpty()) return;
    QSet<ManagedObject*> fresh;
    for (ManagedObject* object : change.inserted)
        if (!object->isDeleted() && object->entity().name() == entityName_) fresh.insert(object);
    if (fresh.isEmpty()) return;
    // A fetch made after the insert and before this report already holds it.
    for (ManagedObject* object : std::as_const(all_))
        fresh.remove(object);
    if (fresh.isEmpty()) return;
    // The set has no order of its own, so the list is taken from change.inserted.
    QList<ManagedObject*> objects;
    for (ManagedObject* object : change.inserted)
        if (fresh.contains(object)) objects << object;
    insertObjects(objects);
}

void ArrayController::insertObjects(const QList<ManagedObject*>& objects) {
    // Decided before the lists change. Without members_, contentAdmits() is not asked and every
    // object is admitted.
    QList<ManagedObject*> admitted;
    for (ManagedObject* object : objects)
        if (!members_ || contentAdmits(*object)) admitted << object;
    // Counts all the objects, admitted or not: 1000 are placed one by one, 1001 are sorted in, and
    // listeners then get the whole-list signals instead of one pair per row.
    if (objects.size() > placedInsertsLimit) {
        all_ << objects;
        if (members_)
            for (ManagedObject* object : std::as_const(admitted))
                members_->insert(object);
        rearrangeObjects();
        return;
    }
    for (ManagedObject* object : objects)
        all_.insert(comparator_.insertionIndex(all_, *object), object);
    if (members_) {
        for (ManagedObject* object : std::as_const(admitted)) {
            members_->insert(object);
            content_.insert(comparator_.insertionIndex(content_, *object), object);
        }
    } else {
        content_ = all_;
    }
    for (ManagedObject* object : std::as_const(admitted)) {
        // A rejected object stays in content_, so a later filter can still show it.
        if (filter_ && !filter_->evaluate(*object)) continue;
        // Found anew for each object, since every insert shifts the rows after it. With keys 10
        // and 30 in ascending order, 20 goes to index 1 and then 25 to index 2.
        const int index = int(comparator_.insertionIndex(arranged_, *object));
        emit arrangedObjectAboutToBeInserted(index);
        arranged_.insert(index, object);
        // An insert at row 1 moves a selected row 3 to 4. The selected IDs stay the same, so the
        // cache is dropped but selectionDidChange is not emitted.
        selectionMoved();
        emit arrangedObjectInserted(index);
    }
}

} // namespace platform

#pragma once

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectComparator.h"
#include "platform/store/Predicate.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

namespace platform {

// The objects a table shows: a content, narrowed by a filter predicate, ordered by sort
// descriptors. Works on the main thread, on objects of its context.
//
// The content comes from one of two sources: a list set in code, or every object of one entity
// (fetchContent). Either way it can be cut down to given members (setContentMembers), keeping
// its order. While following an entity, the context's inserts of that entity join the content
// at their sorted place when contentAdmits says so; deleted objects always leave content,
// arranged objects and selection. Updated objects stay where they are until rearrangeObjects.
//
// The content is kept sorted: filtering reads it in order and never sorts, and going back to
// the whole content only filters. rearrangeObjects sorts (each key taken out once) and filters.
//
// The selection is held as object IDs in arranged order and survives rearranging for the
// objects still arranged. Nothing is ever selected by itself. Its indexes are kept once found,
// until the arranged objects change: a selection made or read costs its own size, not the
// arranged objects' (a key held down over a library of 100,000 papers changes it many times a
// second).
class ArrayController : public QObject {
    Q_OBJECT
public:
    explicit ArrayController(std::shared_ptr<ManagedObjectContext> context,
                             QObject* parent = nullptr);
    ~ArrayController() override;

    ManagedObjectContext* managedObjectContext() const { return context_.get(); }
    const std::shared_ptr<ManagedObjectContext>& sharedContext() const { return context_; }

    // Content set in code: sorted once, then filtered. Stops following an entity.
    void setContent(const QList<ManagedObject*>& objects);
    // Follows every object of the entity: fetches them now (a failed fetch gives none).
    void setEntityName(const QString& entityName) { entityName_ = entityName; }
    const QString& entityName() const { return entityName_; }
    void fetchContent();
    bool followsEntity() const { return followsEntity_; }
    // Cuts the content down to these members, in content order; nothing: the whole content.
    void setContentMembers(std::optional<QSet<ManagedObject*>> members);
    const QList<ManagedObject*>& content() const { return content_; }

    const std::optional<Predicate>& filterPredicate() const { return filter_; }
    // Filters the content again (in order, no sort). With `narrowing`, the caller vouches that
    // the new predicate keeps only objects the last one kept, so only those are evaluated.
    void setFilterPredicate(std::optional<Predicate> predicate, bool narrowing = false);

    const QList<SortDescriptor>& sortDescriptors() const { return comparator_.sortDescriptors(); }
    void setSortDescriptors(const QList<SortDescriptor>& descriptors); // rearranges
    const ObjectComparator& comparator() const { return comparator_; }

    // Sorts the content by the current values and filters it again.
    void rearrangeObjects();
    const QList<ManagedObject*>& arrangedObjects() const { return arranged_; }

    // The selected objects in arranged order, and their indexes (ascending).
    QList<ManagedObject*> selectedObjects() const;
    QList<int> selectionIndexes() const;
    bool setSelectionIndexes(const QList<int>& indexes);
    bool setSelectedObjects(const QList<ManagedObject*>& objects);

    // Deletes the arranged objects at the indexes from the context and takes them out of
    // content, arranged objects and selection in one pass. Nothing is saved. Throws StoreError,
    // having deleted and taken out nothing, when an object the deletion reaches cannot be read.
    virtual void removeObjectsAtArrangedObjectIndexes(const QList<int>& indexes);

signals:
    // The arranged objects were replaced as a whole.
    void arrangedObjectsAboutToChange();
    void arrangedObjectsChanged();
    // One object joins the arranged objects at the index.
    void arrangedObjectAboutToBeInserted(int index);
    void arrangedObjectInserted(int index);
    // Objects leave the arranged objects at the indexes (ascending, before the removal).
    void arrangedObjectsAboutToBeRemoved(const QList<int>& indexes);
    void arrangedObjectsRemoved(const QList<int>& indexes);
    void selectionDidChange();

protected:
    // Whether an inserted object of the followed entity joins the content when members are set.
    virtual bool contentAdmits(const ManagedObject& inserted) const;
    // The objects-did-change of the context; subclasses that override it call this first.
    virtual void contextObjectsDidChange(const ObjectsChange& change);

private:
    void rebuildContent();
    void arrange(bool narrowing);
    void removeObjects(const QSet<ManagedObject*>& gone);
    void insertObjects(const QList<ManagedObject*>& objects);
    void keepSelection();
    // The arranged objects or the selection changed: the indexes are found again when asked.
    void selectionMoved() { selectionIndexes_.reset(); }

    std::shared_ptr<ManagedObjectContext> context_;
    QString entityName_;
    bool followsEntity_ = false;
    QList<ManagedObject*> all_; // sorted; the content before members cut it down
    std::optional<QSet<ManagedObject*>> members_;
    QList<ManagedObject*> content_; // sorted
    std::optional<Predicate> filter_;
    ObjectComparator comparator_{{}};
    QList<ManagedObject*> arranged_;
    QSet<ManagedObjectID> selected_;
    mutable std::optional<QList<int>> selectionIndexes_; // of selected_ in arranged_, once found
};

} // namespace platform

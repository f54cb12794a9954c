#include "app/window/TagsArrayController.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"

#include "common/NotificationNames.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ObjectOrder.h"
#include "platform/store/ObjectsChange.h"

#include <QDateTime>
#include <QSignalBlocker>

namespace app {

TagsArrayController::TagsArrayController(std::shared_ptr<platform::ManagedObjectContext> context,
                                         QObject* parent)
    : ArrayController(std::move(context), parent) {
    setEntityName(Tag::entityName());
}

TagsArrayController::~TagsArrayController() = default;

const platform::ManagedObjectID& TagsArrayController::tagID(const Tag& tag) {
    return tag.objectID();
}

void TagsArrayController::recount(const QList<platform::ManagedObject*>& papers) {
    if (managedObjectContext()) counts_ = countTagPapers(*managedObjectContext(), papers);
    rearrange();
}

// Only counted tags can reach a minimum of 1 or more: the members come from the snapshot alone.
QSet<platform::ManagedObject*> TagsArrayController::countedMembers() const {
    QSet<platform::ManagedObject*> members;
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context) return members;
    for (auto counted = counts_.cbegin(); counted != counts_.cend(); ++counted)
        if (counted.value() >= minimum_)
            if (platform::ManagedObject* tag = context->existingObject(counted.key()))
                members.insert(tag);
    return members;
}

void TagsArrayController::setMinimumCount(qint64 minimum) {
    minimum_ = minimum;
    setContentMembers(minimum_ > 0 ? std::optional(countedMembers()) : std::nullopt);
}

// A recount runs on every keystroke of a search, and the counts never move a tag: the order is
// taken again only when a tag may have changed a value it reads, and the table is arranged once.
void TagsArrayController::rearrange() {
    std::optional<QSet<platform::ManagedObject*>> members;
    if (minimum_ > 0) members = countedMembers();
    if (!orderMayBeStale()) {
        setContentMembers(std::move(members));
        return;
    }
    orderStale_ = false;
    if (!members) {
        rearrangeObjects();
        return;
    }
    // The members quietly, then one sort and one arrangement that the table sees.
    const qsizetype selectedBefore = selectionIndexes().size();
    {
        const QSignalBlocker quiet(this);
        setContentMembers(std::move(members));
    }
    const qsizetype selectedBetween = selectionIndexes().size();
    rearrangeObjects();
    if (selectedBetween != selectedBefore && selectionIndexes().size() == selectedBetween)
        emit selectionDidChange();
}

void TagsArrayController::contextObjectsDidChange(const platform::ObjectsChange& change) {
    ArrayController::contextObjectsDidChange(change);
    if (orderStale_) return;
    // By entity, not by name: a drop on a tag reports every paper and its further data.
    const platform::ManagedObjectContext* context = managedObjectContext();
    const platform::EntityDescription* tags =
        context ? context->model().entity(entityName()) : nullptr;
    for (const platform::ManagedObject* object : change.refreshed)
        if (&object->entity() == tags) orderStale_ = true;
    for (platform::ManagedObject* object : change.updated)
        if (&object->entity() == tags && touchesSortKeys(change.changedKeys.value(object)))
            orderStale_ = true;
}

// Whether a change of these keys can move a tag: a sort key or a key a derived sort key
// follows. A key path through a relationship, or a change without its keys, always can.
bool TagsArrayController::touchesSortKeys(const QStringList& changedKeys) const {
    if (changedKeys.isEmpty()) return true;
    const platform::ManagedObjectContext* context = managedObjectContext();
    const platform::EntityDescription* entity =
        context ? context->model().entity(entityName()) : nullptr;
    for (const platform::SortDescriptor& descriptor : sortDescriptors()) {
        const QString& path = descriptor.keyPath();
        if (path.contains(u'.') || changedKeys.contains(path)) return true;
        if (const platform::DerivedKeyDescription* derived =
                entity ? entity->derivedKey(path) : nullptr)
            for (const QString& followed : derived->affectedBy)
                if (followed.contains(u'.') || changedKeys.contains(followed)) return true;
    }
    return false;
}

// Reported changes set the flag; writes the context has not reported yet (a rename followed at
// once by a recount) show on the listed tags themselves. Only they are looked at: a drop on a
// tag leaves every paper changed until the next save, and a recount runs on every keystroke.
bool TagsArrayController::orderMayBeStale() const {
    if (orderStale_) return true;
    for (const platform::ManagedObject* object : content())
        if (object->isInserted() || (object->isUpdated() && touchesSortKeys(object->changedKeys())))
            return true;
    return false;
}

bool TagsArrayController::contentAdmits(const platform::ManagedObject& inserted) const {
    return counts_.value(inserted.objectID(), 0) >= minimum_;
}

bool TagsArrayController::acceptDrop(const QList<Paper*>& papers, int row) {
    if (!managedObjectContext()) return false;
    const QList<platform::ManagedObject*>& tags = arrangedObjects();
    if (row < 0 || row >= tags.size()) return false;
    auto* tag = dynamic_cast<Tag*>(tags.at(row));
    if (!tag) return false;
    // In the store's order, not the table's: the writes to a whole library's papers then walk
    // their memory in one direction instead of jumping about.
    const QList<platform::ManagedObject*> dropped = platform::ordered(papers);
    Supplementary::setPapersLastOpened(dropped, QDateTime::currentDateTime());
    // All at once: one pass over the tag's papers and one undo action, however many there are.
    tag->addObjects(QStringLiteral("papers"), dropped);
    invalidateTagPaperCounts(*managedObjectContext());
    platform::NotificationCenter::defaultCenter().post(common::notification::tagUpdated());
    return true;
}

} // namespace app

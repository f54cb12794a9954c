#include "app/window/TagsArrayController.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"

#include "common/NotificationNames.h"
#include "platform/notify/NotificationCenter.h"

#include <QDateTime>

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

void TagsArrayController::rearrange() {
    if (minimum_ > 0) setContentMembers(countedMembers());
    rearrangeObjects();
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
    const QDateTime now = QDateTime::currentDateTime();
    for (Paper* paper : papers)
        if (Supplementary* data = paper->supplementaryData()) data->setLastOpened(now);
    for (Paper* paper : papers)
        tag->addPapersObject(paper);
    invalidateTagPaperCounts(*managedObjectContext());
    platform::NotificationCenter::defaultCenter().post(common::notification::tagUpdated());
    return true;
}

} // namespace app

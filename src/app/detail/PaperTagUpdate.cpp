/*
 * Turns a wanted list of labels into tag membership by set difference: labels only on the paper
 * are detached, labels only in the list are attached, the rest stay untouched. Removal walks the
 * list of tags taken before the first change. One notification closes a run that found a
 * difference.
 */
#include "app/detail/PaperTagUpdate.h"

#include "app/model/Paper.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"
#include "app/model/TypedObjects.h"
#include "common/NotificationNames.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "storagekit/ContextHelpers.h"

#include <QSet>

#include <algorithm>

namespace app {

namespace {

// The first tag by key with exactly this label; nothing when none has it.
Tag* firstTag(platform::ManagedObjectContext& context, const QString& label) {
    QList<Tag*> found = typedObjects<Tag>(storagekit::arrayOfObjects(
        context, Tag::entityName(), platform::Predicate::equal(QStringLiteral("label"), label)));
    if (found.isEmpty()) return nullptr;
    // Taking the lowest object ID makes the choice among duplicate labels independent of the fetch
    // order.
    return *std::min_element(found.begin(), found.end(), [](const Tag* a, const Tag* b) {
        return a->objectID() < b->objectID();
    });
}

} // namespace

void updateTags(Paper& paper, const QStringList& labels) {
    QSet<QString> present;
    const QList<Tag*> carried = paper.tagSet();
    // A tag without a label enters neither difference, and the removal below skips it too.
    for (const Tag* tag : carried)
        if (const auto label = tag->label()) present.insert(*label);
    const QSet<QString> wanted(labels.begin(), labels.end());
    const QSet<QString> removed = present - wanted;
    // With A and B on the paper and B, C, C wanted, removed is A and added is C, once.
    const QSet<QString> added = wanted - present;
    if (removed.isEmpty() && added.isEmpty()) return;

    platform::ManagedObjectContext* context = paper.managedObjectContext();
    if (context) {
        // Every carried tag of a removed label: with duplicate labels, only one would leave the
        // label on the paper.
        for (Tag* tag : carried)
            if (tag->label() && removed.contains(*tag->label())) tag->removePapersObject(&paper);
        for (const QString& label : added) {
            Tag* tag = firstTag(*context, label);
            if (!tag) {
                tag = context->insertObject<Tag>(Tag::entityName());
                tag->setLabel(label);
            }
            tag->addPapersObject(&paper);
        }
        invalidateTagPaperCounts(*context);
    }
    platform::NotificationCenter::defaultCenter().post(common::notification::tagUpdated());
}

} // namespace app

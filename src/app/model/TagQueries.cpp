#include "app/model/TagQueries.h"

#include "app/model/Paper.h"
#include "app/model/ScalarOrder.h"
#include "app/model/Tag.h"
#include "app/model/TypedObjects.h"

#include "common/NotificationNames.h"
#include "common/ReferenceText.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "storagekit/ContextHelpers.h"
#include "storagekit/Loggers.h"

#include <algorithm>
#include <optional>
#include <vector>

using platform::ManagedObjectContext;
using platform::Predicate;

namespace app {

namespace {

const QString kTagPaperCounts = QStringLiteral("TagPaperCounts");

// The counts as the context keeps them in its cache slot.
struct TagPaperCountBox {
    TagPaperCounts counts;
};

std::shared_ptr<TagPaperCountBox> countBox(const ManagedObjectContext& context) {
    return std::static_pointer_cast<TagPaperCountBox>(context.cachedValue(kTagPaperCounts));
}

Predicate labelEquals(const QString& label) {
    return Predicate::equal(QStringLiteral("label"), label);
}

Tag* tagInContext(ManagedObjectContext& context, const QString& label) {
    return dynamic_cast<Tag*>(storagekit::object(context, Tag::entityName(), labelEquals(label)));
}

QList<Tag*> allTags(ManagedObjectContext& context,
                    const std::optional<Predicate>& predicate = std::nullopt) {
    return typedObjects<Tag>(storagekit::arrayOfObjects(context, Tag::entityName(), predicate));
}

} // namespace

Tag* tag(ManagedObjectContext& context, const QString& label) {
    return tagInContext(context, label);
}

QList<Tag*> activeTags(ManagedObjectContext& context) {
    QList<Tag*> tags = allTags(context);
    tags.removeIf([](const Tag* tag) { return !tag->active(); });
    return tags;
}

QList<Tag*> tags(ManagedObjectContext& context, const QString& pipeSeparatedLabels) {
    if (pipeSeparatedLabels.isEmpty()) return {};
    QStringList labels = common::pipeSeparatedComponents(pipeSeparatedLabels);
    // A label may itself hold "|": the whole text is looked up after the parts.
    if (labels.size() > 1) labels << pipeSeparatedLabels;
    QList<Tag*> found;
    for (const QString& label : labels)
        if (Tag* match = tagInContext(context, label)) found << match;
    return found;
}

QList<Tag*> tagsWithLabelPrefix(ManagedObjectContext& context, const QString& prefix) {
    QList<Tag*> tags =
        allTags(context,
                Predicate::compare(QStringLiteral("label"), Predicate::Operator::BeginsWith, prefix,
                                   Predicate::CaseInsensitive | Predicate::DiacriticInsensitive));
    std::stable_sort(tags.begin(), tags.end(), [](const Tag* a, const Tag* b) {
        return scalarLess(a->label().value_or(QString()), b->label().value_or(QString()));
    });
    std::stable_sort(tags.begin(), tags.end(), [](const Tag* a, const Tag* b) {
        return a->objectCount(QStringLiteral("papers")) > b->objectCount(QStringLiteral("papers"));
    });
    return tags;
}

void deleteEmptyTags(ManagedObjectContext& context) {
    const platform::Logger& logger = storagekit::log::coreData();
    logger.log(QStringLiteral("Delete empty tags"));
    for (Tag* tag : allTags(context)) {
        if (tag->objectCount(QStringLiteral("papers")) != 0) continue;
        logger.logPublic(QStringLiteral("Will delete tag '") +
                         tag->label().value_or(QStringLiteral("nil")) + QStringLiteral("'"));
        context.deleteObject(tag);
    }
}

namespace {

// Counts run on every keystroke of a search over the whole library: each paper's tag ID set is
// read where the context holds it (not copied) and no ID is turned into an object. Tag keys are
// handed out one by one, so they are counted in an array by key; an ID that does not fit there
// (another entity or store, a far key) is counted by hash.
TagPaperCounts countedTags(ManagedObjectContext& context,
                           const QList<platform::ManagedObject*>& papers) {
    std::vector<qint64> byKey;
    std::vector<platform::ManagedObjectID> counted; // one ID per key counted in the array
    std::optional<platform::ManagedObjectID> first; // its entity and store are the array's
    const qint64 keyLimit = 4 * qint64(papers.size()) + 65536;
    TagPaperCounts others;
    context.visitMembers(papers, Paper::entityName(), QStringLiteral("tags"),
                         [&](const platform::ObjectIDSet& ids) {
                             for (const platform::ManagedObjectID& id : ids) {
                                 if (!first) first = id;
                                 const qint64 key = id.key();
                                 if (key < 0 || key >= keyLimit || id.entity() != first->entity() ||
                                     id.storeIdentifier() != first->storeIdentifier()) {
                                     ++others[id];
                                     continue;
                                 }
                                 if (key >= qint64(byKey.size()))
                                     byKey.resize(size_t(key) + 1 + size_t(key) / 2);
                                 if (byKey[size_t(key)]++ == 0) counted.push_back(id);
                             }
                         });
    TagPaperCounts counts = std::move(others);
    counts.reserve(qsizetype(counted.size()) + counts.size());
    for (const platform::ManagedObjectID& id : counted)
        counts.insert(id, byKey[size_t(id.key())]);
    return counts;
}

} // namespace

void tagPaperCounts(ManagedObjectContext& context, const QList<Paper*>& papers) {
    setCachedTagPaperCounts(context, countedTags(context, QList<platform::ManagedObject*>(
                                                              papers.begin(), papers.end())));
}

TagPaperCounts countTagPapers(ManagedObjectContext& context,
                              const QList<platform::ManagedObject*>& papers) {
    TagPaperCounts counts = countedTags(context, papers);
    setCachedTagPaperCounts(context, counts);
    return counts;
}

std::optional<qint64> cachedTagPaperCount(const ManagedObjectContext& context, const Tag* tag) {
    const std::shared_ptr<TagPaperCountBox> box = countBox(context);
    if (!box) return std::nullopt;
    return box->counts.value(tag->objectID(), 0);
}

TagPaperCounts cachedTagPaperCounts(const ManagedObjectContext& context) {
    const std::shared_ptr<TagPaperCountBox> box = countBox(context);
    return box ? box->counts : TagPaperCounts{};
}

void setCachedTagPaperCounts(ManagedObjectContext& context, const TagPaperCounts& counts) {
    context.setCachedValue(kTagPaperCounts,
                           std::make_shared<TagPaperCountBox>(TagPaperCountBox{counts}));
}

void invalidateTagPaperCounts(ManagedObjectContext& context) {
    context.setCachedValue(kTagPaperCounts, nullptr);
}

void renameTag(ManagedObjectContext& context, Tag* tag, const QString& label) {
    tag->setLabel(label);
    for (Paper* paper : tag->paperSet())
        context.refreshObject(paper, true);
    invalidateTagPaperCounts(context);
    platform::NotificationCenter::defaultCenter().post(common::notification::tagUpdated());
}

void mergeTag(ManagedObjectContext& context, Tag* source, Tag* target) {
    const std::optional<QString> label = target->label();
    if (!label) return;
    for (Paper* paper : source->paperSet()) {
        source->removePapersObject(paper);
        if (ManagedObjectContext* own = paper->managedObjectContext()) {
            Tag* destination = tagInContext(*own, *label);
            if (!destination) {
                destination = own->insertObject<Tag>(Tag::entityName());
                destination->setLabel(*label);
            }
            destination->addPapersObject(paper);
        }
        context.refreshObject(paper, true);
    }
    source->setActive(false);
    target->setActive(false);
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.post(common::notification::tagToggled());
    invalidateTagPaperCounts(context);
    center.post(common::notification::tagUpdated());
}

} // namespace app

/*
 * Finds, counts, renames, merges and deletes tags within a context. Lookups go by exact label, by
 * prefix or by the active flag. Counting visits the tag IDs of the given papers on several
 * threads, each with a tally of its own, then adds the tallies up and keeps the result in the
 * context's cache slot. Tag::numberOfTaggedPapers reads that slot, so operations that move papers
 * or relabel tags here empty it. Renaming and merging also announce themselves by notification.
 */
#include "app/model/TagQueries.h"

#include "app/model/Paper.h"
#include "app/model/ScalarOrder.h"
#include "app/model/Tag.h"
#include "app/model/TypedObjects.h"

#include "common/NotificationNames.h"
#include "common/ReferenceText.h"
#include "platform/log/LogBatch.h"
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

// The cast is unchecked, so nothing but a TagPaperCountBox may be stored under this key. An empty
// slot gives a null pointer.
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
    // Judged where the tags are held: only the few active ones are handed out.
    return allTags(context, Predicate::equal(QStringLiteral("active"), true));
}

// For "a|b" the labels "a", "b" and then "a|b" are looked up, and the tags come back in that
// order. Labels that no tag carries are skipped.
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
    // The second sort sets the main order, most papers first; being stable, it keeps the label
    // order of the first among equal counts. Tags b with 3 papers, a with 3 and c with 5 come out
    // as c, a, b.
    std::stable_sort(tags.begin(), tags.end(), [](const Tag* a, const Tag* b) {
        return a->objectCount(QStringLiteral("papers")) > b->objectCount(QStringLiteral("papers"));
    });
    return tags;
}

void deleteEmptyTags(ManagedObjectContext& context) {
    const platform::Logger& logger = storagekit::log::coreData();
    logger.log("Delete empty tags");
    // A library may hold thousands of empty tags: the first few are named.
    platform::LogBatch deleted(logger, platform::LogLevel::Default, "Will delete tag: ");
    // The loop runs over a fetched list, so deleting a tag does not disturb it.
    for (Tag* tag : allTags(context)) {
        if (tag->objectCount(QStringLiteral("papers")) != 0) continue;
        deleted.add([tag] {
            return "Will delete tag " +
                   platform::quotedForLog(tag->label().value_or(QStringLiteral("nil")),
                                          platform::logQuoteLength);
        });
        context.deleteObject(tag);
    }
}

namespace {

// Counts run on every keystroke of a search over the whole library: each paper's tag ID set is
// read where the context holds it (not copied), on the filter's threads, and no ID is turned
// into an object. Tag keys are handed out one by one, so each thread counts in an array by key;
// an ID that does not fit there (another entity or store, a far key) is counted by hash.
class TagTally {
public:
    explicit TagTally(qint64 keyLimit)
        : keyLimit_(keyLimit) {}

    void add(const platform::ManagedObjectID& id, qint64 papers = 1) {
        // The first ID seen fixes the entity and store of the array for good, even if its own key
        // is too large for the array. An ID is thus always counted in the same place within one
        // tally, never in both.
        if (!first_) first_ = id;
        const qint64 key = id.key();
        if (key < 0 || key >= keyLimit_ || id.entity() != first_->entity() ||
            id.storeIdentifier() != first_->storeIdentifier()) {
            others_[id] += papers;
            return;
        }
        // Grows by half more than needed, so that rising keys do not resize it each time: key 100
        // makes 151 slots, and the next growth comes at key 151.
        if (key >= qint64(byKey_.size())) byKey_.resize(size_t(key) + 1 + size_t(key) / 2);
        qint64& count = byKey_[size_t(key)];
        // A zero marks a key not yet seen. The amount added must therefore be above 0, or the ID
        // would be listed twice.
        if (count == 0) counted_.push_back(id);
        count += papers;
    }
    // Each ID passes through the ordinary add, because the other tally may have started with a
    // different entity or store; what it held in its array may belong in the hash here.
    void add(const TagTally& other) {
        for (const platform::ManagedObjectID& id : other.counted_)
            add(id, other.byKey_[size_t(id.key())]);
        for (auto counted = other.others_.cbegin(); counted != other.others_.cend(); ++counted)
            add(counted.key(), counted.value());
    }
    // Moves the hash out, so the tally is spent afterwards. Plain inserts are enough, since no ID
    // is in both the array and the hash.
    TagPaperCounts counts() && {
        TagPaperCounts counts = std::move(others_);
        counts.reserve(qsizetype(counted_.size()) + counts.size());
        for (const platform::ManagedObjectID& id : counted_)
            counts.insert(id, byKey_[size_t(id.key())]);
        return counts;
    }

private:
    qint64 keyLimit_;
    std::vector<qint64> byKey_;
    std::vector<platform::ManagedObjectID> counted_; // one ID per key counted in the array
    std::optional<platform::ManagedObjectID> first_; // its entity and store are the array's
    TagPaperCounts others_;
};

TagPaperCounts countedTags(ManagedObjectContext& context,
                           const QList<platform::ManagedObject*>& papers) {
    // Bounds the array's memory by the number of papers: 100 papers allow keys below 65,936, and
    // 100,000 papers keys below 465,536. Larger keys are still counted, only by hash.
    const qint64 keyLimit = 4 * qint64(papers.size()) + 65536;
    struct alignas(64) Tally { // apart, so the threads do not share cache lines
        TagTally tally;
    };
    std::vector<Tally> tallies(size_t(ManagedObjectContext::memberVisitors()),
                               Tally{TagTally(keyLimit)});
    context.visitMembersInParallel(papers, Paper::entityName(), QStringLiteral("tags"),
                                   [&](int worker, const platform::ObjectIDSet& ids) {
                                       // Each worker writes only to the tally of its own number,
                                       // so no lock is needed.
                                       TagTally& tally = tallies[size_t(worker)].tally;
                                       for (const platform::ManagedObjectID& id : ids)
                                           tally.add(id);
                                   });
    // Adding up starts at 1 because the first tally receives the others. It must wait until the
    // parallel visit is over.
    for (size_t worker = 1; worker < tallies.size(); ++worker)
        tallies[0].tally.add(tallies[worker].tally);
    return std::move(tallies[0].tally).counts();
}

} // namespace

// Fills the cache without returning the counts; countTagPapers does the same and also hands them
// back.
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
    // A tag missing from the counts was on none of the counted papers, hence 0. Nothing is
    // returned only when there is no cache, which tells the caller to count for itself.
    return box->counts.value(tag->objectID(), 0);
}

// An absent cache and an empty one look alike here; cachedTagPaperCount tells them apart.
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
    // Emptied before the notification, so that an observer asking for a count does not get one
    // from before the change.
    invalidateTagPaperCounts(context);
    platform::NotificationCenter::defaultCenter().post(common::notification::tagUpdated());
}

void mergeTag(ManagedObjectContext& context, Tag* source, Tag* target) {
    const std::optional<QString> label = target->label();
    // The label is what finds the destination below, so without one the merge stops before any
    // paper has moved.
    if (!label) return;
    // paperSet returns a list of its own, which allows papers to be removed from the source inside
    // the loop.
    for (Paper* paper : source->paperSet()) {
        source->removePapersObject(paper);
        if (ManagedObjectContext* own = paper->managedObjectContext()) {
            // The destination is looked up by label in the paper's own context, not taken from
            // target, and is created there if that context has no such tag.
            Tag* destination = tagInContext(*own, *label);
            if (!destination) {
                destination = own->insertObject<Tag>(Tag::entityName());
                destination->setLabel(*label);
            }
            destination->addPapersObject(paper);
        }
        context.refreshObject(paper, true);
    }
    // Neither tag stays a filter after the merge. The source itself is not deleted; it remains as
    // a tag without the moved papers.
    source->setActive(false);
    target->setActive(false);
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.post(common::notification::tagToggled());
    invalidateTagPaperCounts(context);
    center.post(common::notification::tagUpdated());
}

} // namespace app

/*
 * Finds papers that share a DOI, a PubMed ID or a URL and collects them under one "duplicates"
 * tag. There are three ways in: a check of one paper, a rebuild over all papers, and a clean-up
 * after papers were removed. Each holds the same lock through its save, so the tag is looked up
 * and made by one of them at a time. The single check and the clean-up run inside context.perform
 * and post tagToggled after a successful save; the rebuild runs directly in its caller and returns
 * whether a tag exists.
 */
#include "app/import/DuplicateDetector.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "app/model/TypedObjects.h"

#include "common/ImportTexts.h"
#include "common/NotificationNames.h"
#include "common/ReferenceText.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "storagekit/ContextHelpers.h"
#include "storagekit/Loggers.h"

#include <QSet>

#include <algorithm>
#include <mutex>

namespace app {

namespace {

using platform::ManagedObjectContext;
using platform::ManagedObjectID;
using platform::Predicate;

// Attribute names for the predicates: doi and pubMedID belong to the further-data record, url to
// the paper and label to the tag.
const QString kDoi = QStringLiteral("doi");
const QString kPubMedID = QStringLiteral("pubMedID");
const QString kUrl = QStringLiteral("url");
const QString kLabel = QStringLiteral("label");

// One check, rebuild or clean-up at a time, each with its save: otherwise two checks started
// together would each make a tag of their own.
std::mutex& detectorLock() {
    // Shared by all contexts and made on first use. It is not recursive, so code that holds it
    // must not call another function here that locks it.
    static std::mutex lock;
    return lock;
}

QList<Tag*> duplicatesTags(ManagedObjectContext& context) {
    return typedObjects<Tag>(storagekit::arrayOfObjects(
        context, Tag::entityName(), Predicate::equal(kLabel, common::texts::duplicatesTagLabel())));
}

// Call this with the lock held: between the lookup and the insertion another check could otherwise
// make a second tag.
Tag* fetchOrMakeTag(ManagedObjectContext& context) {
    if (Tag* found = duplicatesTag(context)) return found;
    auto* made = context.insertObject<Tag>(Tag::entityName());
    made->setLabel(common::texts::duplicatesTagLabel());
    return made;
}

// "self MATCHES[c] <DOI pattern>": the DOIs that take part. One per call, not shared between
// threads.
Predicate doiMatches() {
    return Predicate::compare(QStringLiteral("self"), Predicate::Operator::Matches,
                              common::doiPattern(), Predicate::CaseInsensitive);
}

// An absent or empty DOI, or one that does not fit the pattern, takes no part; otherwise papers
// with the same placeholder text would count as duplicates.
bool isComparableDOI(const Predicate& matches, const std::optional<QString>& doi) {
    return doi && !doi->isEmpty() && matches.evaluateWithValue(*doi);
}

// The papers of the further-data records that match; records without a paper are dropped.
QList<Paper*> papersOfRecords(ManagedObjectContext& context, const Predicate& predicate) {
    QList<Paper*> papers;
    for (const Supplementary* record : typedObjects<Supplementary>(
             storagekit::arrayOfObjects(context, Supplementary::entityName(), predicate)))
        if (Paper* paper = record->paper()) papers << paper;
    return papers;
}

void tagGroup(ManagedObjectContext& context, const QList<Paper*>& group) {
    // The lookup by a paper's own key also finds that paper, so one member means no partner.
    // Returning before fetchOrMakeTag avoids making a tag with no papers.
    if (group.size() < 2) return;
    Tag* tag = fetchOrMakeTag(context);
    for (Paper* paper : group)
        tag->addPapersObject(paper);
}

// Checks one paper against the store by its three keys. It leaves the tag first and is added again
// only if a key still has a partner, so a paper whose DOI was corrected does not stay tagged
// because of the old one.
void checkOne(ManagedObjectContext& context, const ManagedObjectID& id) {
    std::lock_guard lock(detectorLock());
    // Looked up anew in this context; a paper that is gone by now ends the check.
    Paper* subject = paper(context, id);
    if (!subject) return;
    if (Tag* tag = duplicatesTag(context)) tag->removePapersObject(subject);

    if (const Supplementary* data = subject->supplementaryData()) {
        if (const std::optional<QString> doi = data->doi(); isComparableDOI(doiMatches(), doi))
            tagGroup(context, papersOfRecords(context, Predicate::equal(kDoi, *doi)));
        if (const std::optional<QString> pubMedID = data->pubMedID();
            pubMedID && !pubMedID->isEmpty())
            tagGroup(context, papersOfRecords(context, Predicate::equal(kPubMedID, *pubMedID)));
    }
    if (const std::optional<QUrl> url = subject->url())
        tagGroup(context, typedObjects<Paper>(storagekit::arrayOfObjects(
                              context, Paper::entityName(), Predicate::equal(kUrl, *url))));

    try {
        storagekit::checkNothingUnread(context);
        context.save();
    } catch (const platform::StoreError& error) {
        storagekit::log::coreData().error(
            "Unable to save background MOC: " +
            platform::quotedForLog(error.message(), platform::logQuoteLength));
        // Leaves before the notification, so receivers are not told of a change that was not
        // saved.
        return;
    }
    platform::NotificationCenter::defaultCenter().post(common::notification::tagToggled());
}

// Sorts the members by key and tags every run of two or more equal keys.
template <typename Key> struct Keyed {
    Key key;
    Paper* paper;
};

// Tags papers with equal keys by comparing neighbours after the sort. For the keys a, b, b, b the
// pairs at 1 and 2, then 2 and 3, match, so the three papers with b are tagged and a is not.
template <typename Key>
void tagRuns(std::vector<Keyed<Key>>& members, Tag*& tag, ManagedObjectContext& context) {
    if (members.size() < 2) return;
    std::sort(members.begin(), members.end(),
              [](const Keyed<Key>& a, const Keyed<Key>& b) { return a.key < b.key; });
    for (size_t i = 0; i + 1 < members.size(); ++i) {
        if (!(members[i].key == members[i + 1].key)) continue;
        // The tag is made at the first match and passed back by reference, so the calls for DOI,
        // PubMed ID and URL share one. Without a match it stays null and none is made.
        if (!tag) {
            tag = context.insertObject<Tag>(Tag::entityName());
            tag->setLabel(common::texts::duplicatesTagLabel());
        }
        tag->addPapersObject(members[i].paper);
        tag->addPapersObject(members[i + 1].paper);
        tag->setActive(true);
    }
}

} // namespace

DuplicateDetectorError::DuplicateDetectorError(Code code)
    : std::runtime_error("duplicate detection failed")
    , code_(code) {}

Tag* duplicatesTag(ManagedObjectContext& context) {
    const QList<Tag*> tags = duplicatesTags(context);
    return tags.isEmpty() ? nullptr : tags.first();
}

void detectDuplicates(const Paper& paper, ManagedObjectContext& context) {
    storagekit::log::coreData().log(
        "Detect duplicate for paper: " +
        platform::quotedForLog(paper.description(), platform::logQuoteLength));
    // The block keeps the ID, not the paper, and checkOne finds the object again in the given
    // context. The context is held by reference and must outlive the block.
    const ManagedObjectID id = paper.objectID();
    context.perform([&context, id] { checkOne(context, id); });
}

// Rebuilds the tag from nothing: the old tags with this label are deleted, then the papers are
// grouped by each key. Sorting the keys avoids a separate store lookup for each paper, as the
// single check does.
bool detectAllDuplicates(ManagedObjectContext& context) {
    std::lock_guard lock(detectorLock());
    for (Tag* old : duplicatesTags(context))
        context.deleteObject(old);
    Tag* tag = nullptr;

    // One pass over the papers reads all three keys: a further-data record without a paper
    // takes no part, so the order among equal keys never decides whether two papers meet.
    const Predicate matches = doiMatches();
    std::vector<Keyed<QString>> byDOI;
    std::vector<Keyed<QString>> byPubMedID;
    std::vector<Keyed<QString>> byURL;
    for (Paper* paper :
         typedObjects<Paper>(storagekit::arrayOfObjects(context, Paper::entityName()))) {
        if (const Supplementary* data = paper->supplementaryData()) {
            if (std::optional<QString> doi = data->doi(); isComparableDOI(matches, doi))
                byDOI.push_back({std::move(*doi), paper});
            if (std::optional<QString> pubMedID = data->pubMedID();
                pubMedID && !pubMedID->isEmpty())
                byPubMedID.push_back({std::move(*pubMedID), paper});
        }
        // The fully encoded text serves as the key, so URLs can go through the same sorting and
        // comparison as the other two.
        if (const std::optional<QUrl> url = paper->url())
            byURL.push_back({url->toString(QUrl::FullyEncoded), paper});
    }
    tagRuns(byDOI, tag, context);
    tagRuns(byPubMedID, tag, context);
    tagRuns(byURL, tag, context);
    // A further-data record that could not be read reads as none: the tag would be short.
    storagekit::checkNothingUnread(context);

    try {
        context.save();
    } catch (const platform::StoreError& error) {
        storagekit::log::coreData().error(
            "Unable to save background MOC: " +
            platform::quotedForLog(error.message(), platform::logQuoteLength));
        throw DuplicateDetectorError(DuplicateDetectorError::Code::Failed);
    }
    // Asks the store again after the save, so the answer reflects what is there and not the local
    // pointer.
    return duplicatesTag(context) != nullptr;
}

// Takes the tag off a paper left without a partner. With A and B tagged and B removed, A remains
// alone and is untagged; with A, B and C, removing C leaves two and nothing changes.
void cleanUpDuplicates(const QList<Paper*>& removed, ManagedObjectContext& context) {
    QSet<ManagedObjectID> ids;
    // The IDs are collected before perform, so the block does not depend on the removed papers'
    // objects.
    for (const Paper* paper : removed)
        ids.insert(paper->objectID());
    context.perform([&context, ids] {
        std::lock_guard lock(detectorLock());
        Tag* tag = duplicatesTag(context);
        if (!tag) return;
        QList<Paper*> left = tag->paperSet();
        // The tag may still list the removed papers, so they are taken out of this copy before
        // counting.
        left.removeIf([&ids](const Paper* paper) { return ids.contains(paper->objectID()); });
        if (left.size() != 1) return;
        tag->removePapersObject(left.first());
        try {
            storagekit::checkNothingUnread(context);
            context.save();
        } catch (const platform::StoreError& error) {
            storagekit::log::coreData().error(
                "Unable to save background MOC after cleanup: " +
                platform::quotedForLog(error.message(), platform::logQuoteLength));
            return;
        }
        platform::NotificationCenter::defaultCenter().post(common::notification::tagToggled());
    });
}

} // namespace app

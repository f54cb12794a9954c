#include "app/model/LibraryQueries.h"

#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Recipient.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "app/model/TypedObjects.h"

#include "basekit/DateFormatting.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "storagekit/ContextHelpers.h"
#include "storagekit/Loggers.h"

#include <QFileInfo>

#include <algorithm>

using platform::ManagedObjectContext;
using platform::Predicate;
using platform::StoreError;

namespace app {

namespace {

const platform::Logger& coreData() {
    return storagekit::log::coreData();
}

QList<Supplementary*> orphans(ManagedObjectContext& context) {
    return typedObjects<Supplementary>(context.fetch(
        platform::FetchRequest(Supplementary::entityName(), Predicate::isNil("paper"))));
}

} // namespace

void purgeOrphanedSupplementaries(ManagedObjectContext& context,
                                  const std::function<QDateTime()>& now) {
    const QDateTime cutoff = basekit::addingWeeks(now(), -4);
    const QDateTime tombstone = now();
    int tombstoned = 0;
    int deleted = 0;
    try {
        const QList<Supplementary*> found = orphans(context);
        // A paper that could not be read reads as none: its record is no orphan for that.
        storagekit::checkNothingUnread(context);
        for (Supplementary* orphan : found) {
            const std::optional<QDateTime> taggedAt = orphan->taggedForDeletionDate();
            if (!taggedAt) {
                orphan->setTaggedForDeletionDate(tombstone);
                ++tombstoned;
            } else if (*taggedAt < cutoff) {
                context.deleteObject(orphan);
                ++deleted;
            }
        }
    } catch (const StoreError& error) {
        coreData().error("Failed to fetch Supplementary purge candidates: " +
                         platform::quotedForLog(error.message(), platform::logQuoteLength));
    }
    coreData().log(platform::LogMessage("Orphaned Supplementary objects: tombstoned ") +
                   tombstoned + ", deleted " + deleted);
}

QList<Supplementary*> fetchOrphanedSupplementaries(ManagedObjectContext& context) {
    try {
        return orphans(context);
    } catch (const StoreError& error) {
        coreData().error("Failed to fetch orphaned Supplementary objects: " +
                         platform::quotedForLog(error.message(), platform::logQuoteLength));
        throw;
    }
}

std::optional<QList<Paper*>> papers([[maybe_unused]] ManagedObjectContext& context,
                                    const QList<Tag*>& taggedWithAll) {
    if (taggedWithAll.isEmpty()) return std::nullopt;
    // The members of the least used tag that carry the others: no pass over the whole library.
    const QString papersKey = QStringLiteral("papers");
    const QString tagsKey = QStringLiteral("tags");
    try {
        const Tag* smallest = *std::min_element(
            taggedWithAll.begin(), taggedWithAll.end(), [&](const Tag* left, const Tag* right) {
                return left->objectCount(papersKey) < right->objectCount(papersKey);
            });
        QList<Paper*> found;
        for (Paper* paper : smallest->paperSet())
            if (std::all_of(taggedWithAll.begin(), taggedWithAll.end(), [&](const Tag* tag) {
                    return tag == smallest || paper->containsObject(tagsKey, tag);
                }))
                found << paper;
        return found;
    } catch (const StoreError& error) {
        coreData().error("Failed to fetch filtered papers: " +
                         platform::quotedForLog(error.message(), platform::logQuoteLength));
        return std::nullopt;
    }
}

QList<PDF*> pdfs(ManagedObjectContext& context, bool fileExists) {
    QList<PDF*> kept;
    for (PDF* pdf : typedObjects<PDF>(storagekit::arrayOfObjects(context, PDF::entityName())))
        if (pdf->fileExists() == fileExists) kept << pdf;
    const auto added = [](const PDF* pdf) {
        const Paper* paper = pdf->paper();
        const std::optional<QDateTime> date = paper ? paper->dateAdded() : std::nullopt;
        return date ? date->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const PDF* a, const PDF* b) { return added(a) < added(b); });
    return kept;
}

QList<platform::ManagedObjectID> pdfObjectIDs(ManagedObjectContext& context, bool fileExists) {
    QList<platform::ManagedObjectID> ids;
    for (const PDF* pdf : pdfs(context, fileExists))
        ids << pdf->objectID();
    return ids;
}

QList<Recipient*> recipientsSortedByLabel(ManagedObjectContext& context) {
    QList<Recipient*> recipients =
        typedObjects<Recipient>(storagekit::arrayOfObjects(context, Recipient::entityName()));
    // Unicode scalar order of the canonically composed labels: capitals before small letters.
    const auto key = [](const Recipient* recipient) {
        return recipient->label()
            .value_or(QString())
            .normalized(QString::NormalizationForm_C)
            .toUcs4();
    };
    std::stable_sort(recipients.begin(), recipients.end(),
                     [&](const Recipient* a, const Recipient* b) { return key(a) < key(b); });
    return recipients;
}

} // namespace app

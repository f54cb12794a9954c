/*
 * Finds records, papers and PDF files that have lost their counterpart, and lets the finding be
 * carried from one context to another. The check fills its lists from the store and from a walk of
 * the PDF folder; it logs what it finds but deletes and repairs nothing. Its result holds object
 * pointers, which belong to the context they were fetched from. The findings class therefore keeps
 * object IDs instead, and looks them up again in whichever context is to work on them.
 */
#include "app/integrity/LibraryIntegrity.h"

#include "app/model/LibraryQueries.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/TypedObjects.h"

#include "basekit/DataHelpers.h"
#include "basekit/DateFormatting.h"
#include "platform/log/LogBatch.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "storagekit/ContextHelpers.h"
#include "storagekit/Loggers.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

namespace app {

namespace {

const platform::Logger& coreData() {
    return storagekit::log::coreData();
}

// The entity name decides what is fetched and T only how the objects are typed, so the two must be
// passed as a matching pair.
template <class T>
QList<T*> fetchNil(platform::ManagedObjectContext& context, const QString& entity,
                   const QString& nilKey) {
    return typedObjects<T>(
        context.fetch(platform::FetchRequest(entity, platform::Predicate::isNil(nilKey))));
}

QString description(const PDF& record) {
    // One call fills in all three values, so a label that itself contains "%1" is left as it is.
    return QStringLiteral("<PDF> %1 { uuid: %2, label: %3 }")
        .arg(record.objectID().uriRepresentation(),
             record.uuid() ? basekit::uuidString(*record.uuid()) : QStringLiteral("nil"),
             record.label().value_or(QStringLiteral("nil")));
}

template <class T> QList<platform::ManagedObjectID> ids(const QList<T*>& objects) {
    QList<platform::ManagedObjectID> made;
    made.reserve(objects.size());
    for (const T* object : objects)
        made << object->objectID();
    return made;
}

template <class T>
QList<T*> held(platform::ManagedObjectContext& context,
               const QList<platform::ManagedObjectID>& ids) {
    return typedObjects<T>(context.existingObjects(ids));
}

} // namespace

// The file URLs belong to no context, so they are copied as they stand while the object lists
// become IDs.
LibraryIntegrityFindings::LibraryIntegrityFindings(const LibraryIntegrityResult& result)
    : orphanedSupplementaries(ids(result.orphanedSupplementaries))
    , purgeableSupplementaries(ids(result.purgeableSupplementaries))
    , expiredSupplementaries(ids(result.expiredSupplementaries))
    , orphanedPDFs(ids(result.orphanedPDFs))
    , orphanedPDFFiles(result.orphanedPDFFiles)
    , papersMissingSupplementary(ids(result.papersMissingSupplementary)) {}

// The conditions of the check are not tested again here, nor are the files looked for on disk: the
// lists stand as they were when the check ran.
LibraryIntegrityResult LibraryIntegrityFindings::in(platform::ManagedObjectContext& context) const {
    // Matched to the result's members by position. The first three lists have the same type, so
    // swapping them would still compile.
    return {held<Supplementary>(context, orphanedSupplementaries),
            held<Supplementary>(context, purgeableSupplementaries),
            held<Supplementary>(context, expiredSupplementaries),
            held<PDF>(context, orphanedPDFs),
            orphanedPDFFiles,
            held<Paper>(context, papersMissingSupplementary)};
}

LibraryIntegrityResult checkLibraryIntegrity(platform::ManagedObjectContext& context,
                                             const QUrl& pdfsFolder) {
    LibraryIntegrityResult result;
    coreData().log("Check for orphaned Supplementary objects");
    result.orphanedSupplementaries = fetchOrphanedSupplementaries(context);
    coreData().log(platform::LogMessage("Found ") + result.orphanedSupplementaries.size() +
                   " orphaned Supplementary objects");
    // The lists nest: each expired record is also purgeable, and each purgeable one also orphaned.
    // Adding up their sizes would count a record up to three times.
    for (Supplementary* orphan : std::as_const(result.orphanedSupplementaries))
        if (orphan->taggedForDeletionDate()) result.purgeableSupplementaries << orphan;
    coreData().log(platform::LogMessage("Found ") + result.purgeableSupplementaries.size() +
                   " purgeable Supplementary objects");
    // Run on 29 June at 10:00, the cut-off is 1 June at 10:00: a record tagged at 09:59 that day
    // has expired, one tagged at exactly 10:00 has not.
    const QDateTime cutOff = basekit::addingWeeks(QDateTime::currentDateTime(), -4);
    // The date is dereferenced without a test because only records that have one entered this list
    // above.
    for (Supplementary* orphan : std::as_const(result.purgeableSupplementaries))
        if (*orphan->taggedForDeletionDate() < cutOff) result.expiredSupplementaries << orphan;
    coreData().log(platform::LogMessage("Found ") + result.expiredSupplementaries.size() +
                   " expired Supplementary objects");

    coreData().log("Check for papers with missing Supplementary objects");
    result.papersMissingSupplementary =
        fetchNil<Paper>(context, Paper::entityName(), QStringLiteral("supplementaryData"));
    coreData().log(platform::LogMessage("Found ") + result.papersMissingSupplementary.size() +
                   " missing supplementary Paper objects");

    coreData().log("Check for orphaned PDF objects");
    result.orphanedPDFs = fetchNil<PDF>(context, PDF::entityName(), QStringLiteral("paper"));
    coreData().log(platform::LogMessage("Found ") + result.orphanedPDFs.size() +
                   " orphaned PDF objects");
    {
        // The block ends the batch's life before the next check logs its first line.
        platform::LogBatch named(coreData(), platform::LogLevel::Default, "Orphaned PDF objects: ");
        for (const PDF* record : std::as_const(result.orphanedPDFs))
            named.add([&] {
                return platform::quotedForLog(description(*record), platform::logQuoteLength);
            });
    }

    coreData().log("Check for orphaned PDF files on disk");
    result.orphanedPDFFiles = orphanedPDFFiles(context, pdfsFolder);
    coreData().log(platform::LogMessage("Found ") + result.orphanedPDFFiles.size() +
                   " orphaned PDF files on disk");
    {
        platform::LogBatch named(coreData(), platform::LogLevel::Default,
                                 "Orphaned PDF files on disk: ");
        for (const QUrl& file : std::as_const(result.orphanedPDFFiles))
            named.add([&] {
                return platform::quotedForLog(file.toString(QUrl::FullyEncoded),
                                              platform::logQuoteLength);
            });
    }
    // An object that could not be read reads as none: a record would look orphaned, a paper
    // without its further data, and the remedies would act on that.
    storagekit::checkNothingUnread(context);
    coreData().log("Check integrity call completion");
    return result;
}

// A file is orphaned when its name, less the extension, is not the UUID of a PDF record. Records
// without a paper count as well, so their files are not reported here.
QList<QUrl> orphanedPDFFiles(platform::ManagedObjectContext& context, const QUrl& pdfsFolder) {
    QList<platform::ManagedObject*> records;
    try {
        records = context.fetch(platform::FetchRequest(PDF::entityName()));
    } catch (const platform::StoreError& error) {
        coreData().error("Failed to fetch PDF records: " +
                         platform::quotedForLog(error.message(), platform::logQuoteLength));
        // Going on with an empty list would make every file in the folder look orphaned.
        throw;
    }
    // Names are compared exactly, letter case included, with the form uuidString gives.
    QSet<QString> known;
    for (const PDF* record : typedObjects<PDF>(records))
        if (const std::optional<QUuid> uuid = record->uuid())
            known.insert(basekit::uuidString(*uuid));

    // Without QDirIterator::FollowSymlinks and without hidden entries, hidden folders are not
    // entered and links are never followed.
    QList<QUrl> orphans;
    QDirIterator walk(pdfsFolder.toLocalFile(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo item = walk.fileInfo();
        // isFile follows links and is true for a link to a file, hence the separate test. Folders
        // are listed too and dropped here.
        if (item.isSymLink() || !item.isFile()) continue;
        const QString name = item.fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        // With "abc.pdf" the dot is at 3 and "abc" is looked up; "abc.old.pdf" gives "abc.old".
        // Without a dot (-1), or with only a leading one (0), the whole name is used, so the key
        // is never cut to nothing.
        if (!known.contains(dot <= 0 ? name : name.left(dot)))
            orphans << QUrl::fromLocalFile(item.filePath());
    }
    return orphans;
}

} // namespace app

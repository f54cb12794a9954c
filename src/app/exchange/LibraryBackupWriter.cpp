#include "app/exchange/LibraryBackupWriter.h"

#include "app/exchange/AtomicFile.h"
#include "app/exchange/ExchangeValues.h"
#include "app/exchange/JsonWriter.h"
#include "app/exchange/LibraryBackup.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "app/model/TypedObjects.h"

#include "platform/store/ManagedObjectContext.h"
#include "storagekit/ContextHelpers.h"

#include <algorithm>

namespace app {

namespace {

// A text or URL as the store holds it: the bytes it read from the file, which the writer writes
// as they are (most of a backup's characters, and no decoded copy or parsed URL each), else the
// value.
template <class Value>
std::optional<BackupValue<Value>> held(const platform::ManagedObject& object, const QString& key,
                                       std::optional<Value> (platform::ManagedObject::*read)(
                                           const QString&) const) {
    if (std::optional<platform::CompactText> bytes = object.compactText(key))
        return BackupValue<Value>(*std::move(bytes));
    if (std::optional<Value> value = (object.*read)(key)) return BackupValue<Value>(*std::move(value));
    return std::nullopt;
}

std::optional<BackupText> heldText(const platform::ManagedObject& object, const QString& key) {
    return held(object, key, &platform::ManagedObject::text);
}

std::optional<BackupURL> heldURL(const platform::ManagedObject& object, const QString& key) {
    return held(object, key, &platform::ManagedObject::url);
}

PDFBackup pdfBackup(const PDF& pdf) {
    return {pdf.uuid(), pdf.dateAdded(), pdf.active(), pdf.label()};
}

SupplementaryBackup supplementaryBackup(const Supplementary& supplementary) {
    SupplementaryBackup backup;
    backup.abstract = heldText(supplementary, QStringLiteral("abstract"));
    backup.doi = heldText(supplementary, QStringLiteral("doi"));
    backup.keywords = supplementary.keywords();
    backup.lastOpened = supplementary.lastOpened();
    backup.notes = heldText(supplementary, QStringLiteral("notes"));
    backup.pmcID = heldText(supplementary, QStringLiteral("pmcID"));
    backup.priorityRead = supplementary.priorityRead();
    backup.pubMedID = heldText(supplementary, QStringLiteral("pubMedID"));
    backup.rating = supplementary.rating();
    backup.openAccess = supplementary.openAccess();
    backup.readDate = supplementary.readDate();
    return backup;
}

} // namespace

PaperBackup paperBackup(const Paper& paper) {
    PaperBackup backup;
    backup.authors = heldText(paper, QStringLiteral("authors"));
    backup.dateAdded = paper.dateAdded();
    backup.journal = heldText(paper, QStringLiteral("journal"));
    backup.pdfURL = heldURL(paper, QStringLiteral("pdfURL"));
    backup.publicationDate = paper.publicationDate();
    backup.read = paper.read();
    backup.title = heldText(paper, QStringLiteral("title"));
    backup.url = heldURL(paper, QStringLiteral("url"));
    for (const Tag* tag : paper.tagSet())
        if (const std::optional<QString> label = tag->label()) backup.tags << *label;
    if (const Supplementary* supplementary = paper.supplementaryData())
        backup.supplementaryData = supplementaryBackup(*supplementary);
    for (const PDF* pdf : paper.pdfsArray())
        backup.pdfs << pdfBackup(*pdf);
    return backup;
}

QList<Paper*> papersToBackUp(platform::ManagedObjectContext& context) {
    return typedObjects<Paper>(context.fetch(platform::FetchRequest(Paper::entityName())));
}

void writeLibraryBackup(const QList<Paper*>& papers, QIODevice& device, const QDateTime& now,
                        const std::function<void(qint64 written)>& written) {
    // The papers' further data, PDF records and tags, each entity read whole at once: met one
    // by one through the papers, each object was a read of its own.
    if (!papers.isEmpty())
        for (const QString& entity :
             {Supplementary::entityName(), PDF::entityName(), Tag::entityName()})
            papers.first()->managedObjectContext()->fetch(platform::FetchRequest(entity));
    JsonWriter writer(device);
    writer.beginObject();
    writer.key(QStringLiteral("date"));
    writer.string(exchangeDateString(now).value_or(QString()));
    writer.key(QStringLiteral("papers"));
    writer.beginArray();
    // A part of the papers at a time with the context's lock held throughout, rather than taken
    // for each of their values; the count is told between parts, with the lock given back.
    constexpr qsizetype partSize = 100;
    for (qsizetype part = 0; part < papers.size(); part += partSize) {
        const qsizetype end = std::min(papers.size(), part + partSize);
        papers.first()->managedObjectContext()->performBatch([&] {
            for (qsizetype i = part; i < end; ++i)
                paperBackup(*papers[i]).write(writer);
        });
        if (written) written(end);
    }
    writer.endArray();
    writer.key(QStringLiteral("version"));
    writer.integer(LibraryBackup::currentVersion);
    writer.endObject();
    writer.finish();
}

qint64 writeLibraryBackup(platform::ManagedObjectContext& context, const QString& path,
                          const QDateTime& now,
                          const std::function<void(qint64 written, qint64 total)>& written) {
    storagekit::checkNothingUnread(context);
    const QList<Paper*> papers = papersToBackUp(context);
    const qint64 total = papers.size();
    if (written) written(0, total);
    writeFileAtomically(path, [&](QIODevice& device) {
        writeLibraryBackup(papers, device, now, [&](qint64 done) {
            if (written) written(done, total);
        });
        storagekit::checkNothingUnread(context);
    });
    return total;
}

} // namespace app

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

#include "platform/store/KeyPath.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "storagekit/ContextHelpers.h"

namespace app {

namespace {

// A text or URL as the store holds it: the bytes it read from the file, which the writer writes
// as they are (most of a backup's characters, and no decoded copy or parsed URL each), else the
// value. The caller holds the context's lock.
template <class Value>
std::optional<BackupValue<Value>> held(const platform::ManagedObject& object, const QString& key) {
    platform::KeyPath::Reading reading;
    platform::PropertyValue copy;
    const platform::PropertyValue* value =
        platform::KeyPath::attribute(object, {object.entity().slot(key)}, reading, copy);
    if (!value) return std::nullopt;
    if (const auto* bytes = std::get_if<platform::CompactText>(value))
        return BackupValue<Value>(*bytes);
    const QVariant& variant = std::get<QVariant>(*value);
    if (!variant.isValid()) return std::nullopt;
    return BackupValue<Value>(variant.value<Value>());
}

std::optional<BackupText> heldText(const platform::ManagedObject& object, const QString& key) {
    return held<QString>(object, key);
}

std::optional<BackupURL> heldURL(const platform::ManagedObject& object, const QString& key) {
    return held<QUrl>(object, key);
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
    // The context's lock is held for all of the paper's values, rather than taken for each.
    paper.managedObjectContext()->performBatch([&] {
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
    });
    return backup;
}

QList<Paper*> papersToBackUp(platform::ManagedObjectContext& context) {
    return typedObjects<Paper>(context.fetch(platform::FetchRequest(Paper::entityName())));
}

void writeLibraryBackup(const QList<Paper*>& papers, QIODevice& device, const QDateTime& now,
                        const std::function<void(qint64 written)>& written) {
    // The papers' further data, PDF records and tags, each entity read whole at once: met one
    // by one through the papers, each object was a read of its own.
    if (!papers.isEmpty()) {
        platform::ManagedObjectContext& context = *papers.first()->managedObjectContext();
        try {
            for (const QString& entity :
                 {Supplementary::entityName(), PDF::entityName(), Tag::entityName()})
                context.fetch(platform::FetchRequest(entity));
        } catch (const platform::StoreError&) {
            storagekit::checkNothingUnread(context); // says so as every failed backup does
            throw;
        }
    }
    JsonWriter writer(device);
    writer.beginObject();
    writer.key(QStringLiteral("date"));
    writer.string(exchangeDateString(now).value_or(QString()));
    writer.key(QStringLiteral("papers"));
    writer.beginArray();
    qint64 count = 0;
    for (const Paper* paper : papers) {
        paperBackup(*paper).write(writer);
        if (written) written(++count);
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

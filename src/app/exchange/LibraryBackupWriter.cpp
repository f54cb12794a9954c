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

namespace app {

namespace {

PDFBackup pdfBackup(const PDF& pdf) {
    return {pdf.uuid(), pdf.dateAdded(), pdf.active(), pdf.label()};
}

SupplementaryBackup supplementaryBackup(const Supplementary& supplementary) {
    SupplementaryBackup backup;
    backup.abstract = supplementary.abstract();
    backup.doi = supplementary.doi();
    backup.keywords = supplementary.keywords();
    backup.lastOpened = supplementary.lastOpened();
    backup.notes = supplementary.notes();
    backup.pmcID = supplementary.pmcID();
    backup.priorityRead = supplementary.priorityRead();
    backup.pubMedID = supplementary.pubMedID();
    backup.rating = supplementary.rating();
    backup.openAccess = supplementary.openAccess();
    backup.readDate = supplementary.readDate();
    return backup;
}

} // namespace

PaperBackup paperBackup(const Paper& paper) {
    PaperBackup backup;
    backup.authors = paper.authors();
    backup.dateAdded = paper.dateAdded();
    backup.journal = paper.journal();
    backup.pdfURL = paper.pdfURL();
    backup.publicationDate = paper.publicationDate();
    backup.read = paper.read();
    backup.title = paper.title();
    backup.url = paper.url();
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

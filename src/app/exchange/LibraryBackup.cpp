#include "app/exchange/LibraryBackup.h"

#include "app/exchange/ExchangeValues.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"

#include "basekit/DataHelpers.h"

#include <QJsonArray>

namespace app {

namespace {

void put(QJsonObject& object, const QString& key, const std::optional<QString>& text) {
    if (text) object.insert(key, *text);
}

void put(QJsonObject& object, const QString& key, const std::optional<QDateTime>& date) {
    if (date) put(object, key, exchangeDateString(*date));
}

void put(QJsonObject& object, const QString& key, const std::optional<QUrl>& url) {
    if (url) put(object, key, exchangeURLString(*url));
}

} // namespace

PDFBackup PDFBackup::from(const PDF& pdf) {
    return {pdf.uuid(), pdf.dateAdded(), pdf.active(), pdf.label()};
}

QJsonObject PDFBackup::toJson() const {
    QJsonObject object;
    if (uuid) object.insert(QStringLiteral("uuid"), basekit::uuidString(*uuid));
    put(object, QStringLiteral("dateAdded"), dateAdded);
    object.insert(QStringLiteral("active"), active);
    put(object, QStringLiteral("label"), label);
    return object;
}

SupplementaryBackup SupplementaryBackup::from(const Supplementary& supplementary) {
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

QJsonObject SupplementaryBackup::toJson() const {
    QJsonObject object;
    put(object, QStringLiteral("abstract"), abstract);
    put(object, QStringLiteral("doi"), doi);
    put(object, QStringLiteral("keywords"), keywords);
    put(object, QStringLiteral("lastOpened"), lastOpened);
    put(object, QStringLiteral("notes"), notes);
    put(object, QStringLiteral("pmcID"), pmcID);
    object.insert(QStringLiteral("priorityRead"), priorityRead);
    put(object, QStringLiteral("pubMedID"), pubMedID);
    object.insert(QStringLiteral("rating"), int(rating));
    object.insert(QStringLiteral("openAccess"), openAccess);
    put(object, QStringLiteral("readDate"), readDate);
    return object;
}

PaperBackup PaperBackup::from(const Paper& paper) {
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
        backup.supplementaryData = SupplementaryBackup::from(*supplementary);
    for (const PDF* pdf : paper.pdfsArray())
        backup.pdfs << PDFBackup::from(*pdf);
    return backup;
}

QJsonObject PaperBackup::toJson() const {
    QJsonObject object;
    put(object, QStringLiteral("authors"), authors);
    put(object, QStringLiteral("dateAdded"), dateAdded);
    put(object, QStringLiteral("journal"), journal);
    put(object, QStringLiteral("pdfURL"), pdfURL);
    put(object, QStringLiteral("publicationDate"), publicationDate);
    object.insert(QStringLiteral("read"), read);
    put(object, QStringLiteral("title"), title);
    put(object, QStringLiteral("url"), url);
    object.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
    if (supplementaryData)
        object.insert(QStringLiteral("supplementaryData"), supplementaryData->toJson());
    QJsonArray records;
    for (const PDFBackup& pdf : pdfs)
        records.append(pdf.toJson());
    object.insert(QStringLiteral("pdfs"), records);
    return object;
}

} // namespace app

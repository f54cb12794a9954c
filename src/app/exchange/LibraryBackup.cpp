#include "app/exchange/LibraryBackup.h"

#include "app/exchange/ExchangeValues.h"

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

QJsonObject PDFBackup::toJson() const {
    QJsonObject object;
    if (uuid) object.insert(QStringLiteral("uuid"), basekit::uuidString(*uuid));
    put(object, QStringLiteral("dateAdded"), dateAdded);
    object.insert(QStringLiteral("active"), active);
    put(object, QStringLiteral("label"), label);
    return object;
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

/*
 * Turns backup records into JSON in two ways: write() streams the members straight into a
 * JsonWriter, while toJson() builds a QJsonObject. The put() overloads carry the shared rule that
 * an optional without a value leaves its key out, so a missing value never appears as null. In
 * both forms a paper nests its supplementary data and its PDFs, and the two forms hold the same
 * members. write() must name its keys in ascending order, as the writer demands; toJson() may
 * insert in any order, because QJsonObject sorts its keys.
 */
#include "app/exchange/LibraryBackup.h"

#include "app/exchange/ExchangeValues.h"
#include "app/exchange/JsonWriter.h"

#include "basekit/DataHelpers.h"

#include <QJsonArray>

namespace app {

namespace {

void put(QJsonObject& object, const QString& key, const std::optional<QString>& text) {
    if (text) object.insert(key, *text);
}

void put(QJsonObject& object, const QString& key, const std::optional<BackupText>& text) {
    if (text) object.insert(key, text->value());
}

void put(QJsonObject& object, const QString& key, const std::optional<QDateTime>& date) {
    if (date) put(object, key, exchangeDateString(*date));
}

void put(QJsonObject& object, const QString& key, const std::optional<BackupURL>& url) {
    if (url) put(object, key, exchangeURLString(url->value()));
}

void put(JsonWriter& writer, const QString& key, const std::optional<QString>& text) {
    // Tested before key() is called, because a key once written must be followed by a value.
    if (!text) return;
    writer.key(key);
    writer.string(*text);
}

// Bytes a record holds go out as they are, without a decoded copy.
void put(JsonWriter& writer, const QString& key, const std::optional<BackupText>& text) {
    if (!text) return;
    writer.key(key);
    // The view is Latin-1, so it takes the string() overload that converts to UTF-8 without going
    // through UTF-16.
    if (const platform::CompactText* bytes = text->compact())
        writer.string(bytes->view());
    else
        writer.string(text->value());
}

void put(JsonWriter& writer, const QString& key, const std::optional<QDateTime>& date) {
    // A date for which exchangeDateBytes() gives nothing is left out just like a missing one. The
    // array carries no terminator to rely on, so its size is passed along as the text's length.
    const std::optional<std::array<char, 20>> text = date ? exchangeDateBytes(*date) : std::nullopt;
    if (!text) return;
    writer.key(key);
    writer.string(QLatin1StringView(text->data(), qsizetype(text->size())));
}

void put(JsonWriter& writer, const QString& key, const std::optional<BackupURL>& url) {
    if (!url) return;
    // An encoded form of the common shape is the text the parsed URL would be written as.
    if (const platform::CompactText* bytes = url->compact();
        bytes && isPlainEncodedURL(QByteArrayView(bytes->view().data(), bytes->view().size()))) {
        writer.key(key);
        writer.string(bytes->view());
        return;
    }
    // Reached when the URL has no compact bytes or they are not of the common shape; it is then
    // decoded and formatted anew.
    put(writer, key, exchangeURLString(url->value()));
}

// A flag has no absent state: false is written out too.
void put(JsonWriter& writer, const QString& key, bool flag) {
    writer.key(key);
    writer.boolean(flag);
}

} // namespace

// The order of these calls is the order in the document. A new member must go in at its sorted
// place, or the check in JsonWriter::key() fails in debug builds.
void PDFBackup::write(JsonWriter& writer) const {
    writer.beginObject();
    put(writer, QStringLiteral("active"), active);
    put(writer, QStringLiteral("dateAdded"), dateAdded);
    put(writer, QStringLiteral("label"), label);
    // Wrapped in an optional to match the put() overloads, which take their texts that way.
    if (uuid) put(writer, QStringLiteral("uuid"), std::optional(basekit::uuidString(*uuid)));
    writer.endObject();
}

void SupplementaryBackup::write(JsonWriter& writer) const {
    writer.beginObject();
    put(writer, QStringLiteral("abstract"), abstract);
    put(writer, QStringLiteral("doi"), doi);
    put(writer, QStringLiteral("keywords"), keywords);
    put(writer, QStringLiteral("lastOpened"), lastOpened);
    put(writer, QStringLiteral("notes"), notes);
    put(writer, QStringLiteral("openAccess"), openAccess);
    put(writer, QStringLiteral("pmcID"), pmcID);
    put(writer, QStringLiteral("priorityRead"), priorityRead);
    put(writer, QStringLiteral("pubMedID"), pubMedID);
    // Written without a test, so a rating of 0 appears as 0 and not as a missing member.
    writer.key(QStringLiteral("rating"));
    writer.integer(rating);
    put(writer, QStringLiteral("readDate"), readDate);
    writer.endObject();
}

void PaperBackup::write(JsonWriter& writer) const {
    writer.beginObject();
    put(writer, QStringLiteral("authors"), authors);
    put(writer, QStringLiteral("dateAdded"), dateAdded);
    put(writer, QStringLiteral("journal"), journal);
    // Keys sort by character code, with capitals before small letters: "pdfURL" comes before
    // "pdfs" because 'U' is 0x55 and 's' is 0x73.
    put(writer, QStringLiteral("pdfURL"), pdfURL);
    // The list is written even when there are no PDFs, as "pdfs": []; the same holds for the tags
    // below.
    writer.key(QStringLiteral("pdfs"));
    writer.beginArray();
    for (const PDFBackup& pdf : pdfs)
        pdf.write(writer);
    writer.endArray();
    put(writer, QStringLiteral("publicationDate"), publicationDate);
    put(writer, QStringLiteral("read"), read);
    // Without supplementary data the key is missing altogether, not an empty object.
    if (supplementaryData) {
        writer.key(QStringLiteral("supplementaryData"));
        supplementaryData->write(writer);
    }
    writer.key(QStringLiteral("tags"));
    writer.beginArray();
    for (const QString& tag : tags)
        writer.string(tag);
    writer.endArray();
    put(writer, QStringLiteral("title"), title);
    put(writer, QStringLiteral("url"), url);
    writer.endObject();
}

// A member added here needs its counterpart in write(), or the two forms of a record no longer
// agree.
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
    // Cast to int, one of the number types a QJsonValue can be made from.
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
    // Inserted only once the loop is done: the object keeps the array as it is at this moment, and
    // records appended later would not reach it.
    object.insert(QStringLiteral("pdfs"), records);
    return object;
}

} // namespace app

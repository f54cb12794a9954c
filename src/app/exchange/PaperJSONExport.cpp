/*
 * Turns papers into JSON records and writes them as one array, to a device or to a file replaced
 * whole. A paper passes through PaperJSONExport: the constructor copies the chosen values into
 * optional slots, and toJson() gives a key to each slot that is filled. writeJSONExport streams
 * these records, and exportPapersAsJSON surrounds that with checks for store records that could
 * not be read. Picking the papers of a scope and naming the file are separate steps.
 */
#include "app/exchange/PaperJSONExport.h"

#include "app/exchange/AtomicFile.h"
#include "app/exchange/ExchangeValues.h"
#include "app/exchange/JsonWriter.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/TypedObjects.h"

#include "basekit/DateFormatting.h"
#include "common/ExchangeTexts.h"
#include "storagekit/ContextHelpers.h"

#include <QJsonArray>

namespace app {

namespace {

// A field not chosen leaves its slot empty, just as a chosen field without a value does. T is
// deduced from both optionals, so a plain value such as the read flag has to be wrapped in
// std::optional by the caller.
template <class T>
void take(std::optional<T>& slot, JSONExportField field, const QSet<JSONExportField>& fields,
          const std::optional<T>& value) {
    if (fields.contains(field)) slot = value;
}

void put(QJsonObject& object, JSONExportField field, const std::optional<QString>& text) {
    if (text) object.insert(jsonKey(field), *text);
}
// The date becomes text first; the text overload above then inserts the key.
void put(QJsonObject& object, JSONExportField field, const std::optional<QDateTime>& date) {
    if (date) put(object, field, exchangeDateString(*date));
}
void put(QJsonObject& object, JSONExportField field, const std::optional<QUrl>& url) {
    if (url) put(object, field, exchangeURLString(*url));
}
// The test is for presence, not truth: an unread paper gets false under its key rather than no
// key.
void put(QJsonObject& object, JSONExportField field, const std::optional<bool>& flag) {
    if (flag) object.insert(jsonKey(field), *flag);
}

} // namespace

PaperJSONExport::PaperJSONExport(const Paper& paper, const QSet<JSONExportField>& fields) {
    using F = JSONExportField;
    take(title, F::title, fields, paper.title());
    take(authors, F::authors, fields, paper.authors());
    take(journal, F::journal, fields, paper.journal());
    take(publicationDate, F::publicationDate, fields, paper.publicationDate());
    take(url, F::url, fields, paper.url());
    take(pdfURL, F::pdfURL, fields, paper.pdfURL());
    take(read, F::read, fields, std::optional<bool>(paper.read()));
    take(dateAdded, F::dateAdded, fields, paper.dateAdded());
    take(tags, F::tags, fields, std::optional<QStringList>(paper.sortedTagLabels()));
    const Supplementary* more = paper.supplementaryData();
    // Without further data the slots below stay empty even when their fields were chosen.
    if (!more) return;
    take(abstract, F::abstract, fields, more->abstract());
    take(doi, F::doi, fields, more->doi());
    take(keywords, F::keywords, fields, more->keywords());
    take(notes, F::notes, fields, more->notes());
    take(pmcID, F::pmcID, fields, more->pmcID());
    take(priorityRead, F::priorityRead, fields, std::optional<bool>(more->priorityRead()));
    take(pubMedID, F::pubMedID, fields, more->pubMedID());
    take(rating, F::rating, fields, std::optional<qint16>(more->rating()));
    take(openAccess, F::openAccess, fields, std::optional<bool>(more->openAccess()));
    take(readDate, F::readDate, fields, more->readDate());
    take(lastOpened, F::lastOpened, fields, more->lastOpened());
}

QJsonObject PaperJSONExport::toJson() const {
    using F = JSONExportField;
    QJsonObject object;
    put(object, F::title, title);
    put(object, F::authors, authors);
    put(object, F::journal, journal);
    put(object, F::publicationDate, publicationDate);
    put(object, F::url, url);
    put(object, F::pdfURL, pdfURL);
    put(object, F::read, read);
    put(object, F::dateAdded, dateAdded);
    // A paper without tags yields an empty array, since the constructor fills this slot whenever
    // tags are chosen.
    if (tags) object.insert(jsonKey(F::tags), QJsonArray::fromStringList(*tags));
    put(object, F::abstract, abstract);
    put(object, F::doi, doi);
    put(object, F::keywords, keywords);
    put(object, F::notes, notes);
    put(object, F::pmcID, pmcID);
    put(object, F::priorityRead, priorityRead);
    put(object, F::pubMedID, pubMedID);
    // A rating of 0 is a value too and is written as 0.
    if (rating) object.insert(jsonKey(F::rating), int(*rating));
    put(object, F::openAccess, openAccess);
    put(object, F::readDate, readDate);
    put(object, F::lastOpened, lastOpened);
    return object;
}

void writeJSONExport(const QList<Paper*>& papers, const QSet<JSONExportField>& fields,
                     QIODevice& device) {
    JsonWriter writer(device);
    writer.beginArray();
    // Each pointer is dereferenced, so the list must hold no null. An empty list still gives an
    // empty array.
    for (const Paper* paper : papers)
        writer.value(PaperJSONExport(*paper, fields).toJson());
    writer.endArray();
    writer.finish();
}

qint64 exportPapersAsJSON(platform::ManagedObjectContext& context, const QList<Paper*>& papers,
                          const QSet<JSONExportField>& fields, const QString& path) {
    // A read that has already failed stops the export before any writing starts.
    storagekit::checkNothingUnread(context);
    writeFileAtomically(path, [&](QIODevice& device) {
        writeJSONExport(papers, fields, device);
        // Building the records may itself read from the store, hence the second check. It stands
        // inside the callback so that its exception comes before the new file takes the old one's
        // place.
        storagekit::checkNothingUnread(context);
    });
    return papers.size();
}

QList<Paper*> jsonExportPapers(JSONExportScope scope, platform::ManagedObjectContext& viewContext,
                               const QList<platform::ManagedObject*>& arrangedObjects,
                               const QList<platform::ManagedObject*>& selectedObjects) {
    switch (scope) {
    case JSONExportScope::entireDatabase:
        return typedObjects<Paper>(storagekit::arrayOfObjects(viewContext, Paper::entityName()));
    case JSONExportScope::displayedPapers:
        return typedObjects<Paper>(arrangedObjects);
    case JSONExportScope::selectedPapers:
        return typedObjects<Paper>(selectedObjects);
    }
    return {};
}

QString jsonExportFileName(const QDateTime& now) {
    // The zero offset means UTC: at 00:30 on the 2nd, in a zone two hours ahead, the name carries
    // the 1st.
    return common::texts::exportFileNamePrefix() + basekit::yearMonthDateString(now, QTimeZone(0)) +
           QStringLiteral(".json");
}

} // namespace app

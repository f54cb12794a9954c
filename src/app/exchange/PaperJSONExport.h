#pragma once

#include "app/exchange/JSONExportVocabulary.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <optional>

class QIODevice;

namespace platform {
class ManagedObject;
class ManagedObjectContext;
} // namespace platform

namespace app {

class Paper;

// One exported paper: the chosen fields that have a value, each under its JSON key; a field
// not chosen or without a value has no key at all.
struct PaperJSONExport {
    std::optional<QString> title, authors, journal;
    std::optional<QDateTime> publicationDate;
    std::optional<QUrl> url, pdfURL;
    std::optional<bool> read;
    std::optional<QDateTime> dateAdded;
    std::optional<QStringList> tags;
    std::optional<QString> abstract, doi, keywords, notes, pmcID;
    std::optional<bool> priorityRead;
    std::optional<QString> pubMedID;
    std::optional<qint16> rating;
    std::optional<bool> openAccess;
    std::optional<QDateTime> readDate, lastOpened;

    PaperJSONExport() = default;
    // `read` and `tags` are always there when chosen; the further data's flags and rating
    // whenever the paper has further data; the rest when the paper has a value.
    PaperJSONExport(const Paper& paper, const QSet<JSONExportField>& fields);
    QJsonObject toJson() const;
};

// Streams the JSON array of the papers' records into the device, in list order. Throws
// ExchangeError when the device refuses bytes.
void writeJSONExport(const QList<Paper*>& papers, const QSet<JSONExportField>& fields,
                     QIODevice& device);
// The same for papers of the context into the file, replaced atomically; answers the number of
// records. A failure throws and leaves the file as it was: ExchangeError for the file, StoreError
// when the context's store failed a read or found its file damaged (a record that could not be
// read reads as absent, so the export would leave it out).
qint64 exportPapersAsJSON(platform::ManagedObjectContext& context, const QList<Paper*>& papers,
                          const QSet<JSONExportField>& fields, const QString& path);

// The papers of a scope: every paper of the context (store order) for the whole library, the
// table's arranged or selected objects in their order for the other two. A list holding
// anything but papers counts as empty; a failed fetch throws StoreError.
QList<Paper*> jsonExportPapers(JSONExportScope scope, platform::ManagedObjectContext& viewContext,
                               const QList<platform::ManagedObject*>& arrangedObjects,
                               const QList<platform::ManagedObject*>& selectedObjects);

// "Lumetra Export yyyy-MM-dd.json", the date taken in UTC.
QString jsonExportFileName(const QDateTime& now);

} // namespace app

#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// What a JSON export can hold and which papers it takes.
namespace app {

// The exportable fields in declaration order; each one's JSON key is its name.
enum class JSONExportField {
    title,
    authors,
    journal,
    publicationDate,
    url,
    pdfURL,
    read,
    dateAdded,
    tags,
    abstract,
    doi,
    keywords,
    notes,
    pmcID,
    priorityRead,
    pubMedID,
    rating,
    openAccess,
    readDate,
    lastOpened,
};

inline size_t qHash(JSONExportField field, size_t seed = 0) noexcept {
    return ::qHash(int(field), seed);
}

const QList<JSONExportField>& allJSONExportFields();
QString jsonKey(JSONExportField field); // "publicationDate"
QString label(JSONExportField field);   // "Publication Date"
// The field of a JSON key; nothing for any other text.
std::optional<JSONExportField> jsonExportField(const QString& key);

enum class JSONExportScope { entireDatabase, displayedPapers, selectedPapers };

inline size_t qHash(JSONExportScope scope, size_t seed = 0) noexcept {
    return ::qHash(int(scope), seed);
}

const QList<JSONExportScope>& allJSONExportScopes();
QString rawValue(JSONExportScope scope); // "All Papers", "Displayed Papers", "Selected Papers"
std::optional<JSONExportScope> jsonExportScope(const QString& rawValue);

} // namespace app

/*
 * Maps the export's fields and scopes to the texts that stand for them, and back. Two constant
 * tables hold the texts: going from an enumerator to its text indexes a table by the enumerator's
 * value, while going back searches in order and yields nothing for an unknown text. The lists of
 * all fields and all scopes are built once, on first use, and handed out by reference.
 */
#include "app/exchange/JSONExportVocabulary.h"

namespace app {

namespace {

struct FieldEntry {
    JSONExportField field;
    const char* key;
    const char* label;
};

// Rows stand in the order of the enum's declaration, because jsonKey() and label() use the
// enumerator's value as the index: publicationDate is 3 and finds the fourth row. A field added or
// moved in the enum needs the same change here, or fields get each other's texts.
constexpr FieldEntry fieldTable[] = {
    {JSONExportField::title, "title", "Title"},
    {JSONExportField::authors, "authors", "Authors"},
    {JSONExportField::journal, "journal", "Journal"},
    {JSONExportField::publicationDate, "publicationDate", "Publication Date"},
    {JSONExportField::url, "url", "URL"},
    {JSONExportField::pdfURL, "pdfURL", "PDF URL"},
    {JSONExportField::read, "read", "Read"},
    {JSONExportField::dateAdded, "dateAdded", "Date Added"},
    {JSONExportField::tags, "tags", "Tags"},
    {JSONExportField::abstract, "abstract", "Abstract"},
    {JSONExportField::doi, "doi", "DOI"},
    {JSONExportField::keywords, "keywords", "Keywords"},
    {JSONExportField::notes, "notes", "Notes"},
    {JSONExportField::pmcID, "pmcID", "PMC ID"},
    {JSONExportField::priorityRead, "priorityRead", "Priority Read"},
    {JSONExportField::pubMedID, "pubMedID", "PubMed ID"},
    {JSONExportField::rating, "rating", "Rating"},
    {JSONExportField::openAccess, "openAccess", "Open Access"},
    {JSONExportField::readDate, "readDate", "Read Date"},
    {JSONExportField::lastOpened, "lastOpened", "Last Opened"},
};

// Indexed by the scope's value, so the order follows JSONExportScope: displayedPapers is 1 and
// gives "Displayed Papers".
const char* const scopeTexts[] = {"All Papers", "Displayed Papers", "Selected Papers"};

} // namespace

const QList<JSONExportField>& allJSONExportFields() {
    static const QList<JSONExportField> fields = [] {
        QList<JSONExportField> all;
        for (const FieldEntry& entry : fieldTable)
            all << entry.field;
        return all;
    }();
    return fields;
}

QString jsonKey(JSONExportField field) {
    return QString::fromLatin1(fieldTable[int(field)].key);
}

QString label(JSONExportField field) {
    return QString::fromLatin1(fieldTable[int(field)].label);
}

// The comparison is exact, case included: "pdfURL" finds its field, "pdfurl" finds none.
std::optional<JSONExportField> jsonExportField(const QString& key) {
    for (const FieldEntry& entry : fieldTable)
        if (key == QLatin1String(entry.key)) return entry.field;
    return std::nullopt;
}

const QList<JSONExportScope>& allJSONExportScopes() {
    static const QList<JSONExportScope> scopes = {JSONExportScope::entireDatabase,
                                                  JSONExportScope::displayedPapers,
                                                  JSONExportScope::selectedPapers};
    return scopes;
}

QString rawValue(JSONExportScope scope) {
    return QString::fromLatin1(scopeTexts[int(scope)]);
}

std::optional<JSONExportScope> jsonExportScope(const QString& text) {
    for (JSONExportScope scope : allJSONExportScopes())
        if (text == rawValue(scope)) return scope;
    return std::nullopt;
}

} // namespace app

/*
 * Keeps what the search knows of a paper's fields in one table and answers questions about a field
 * from it. An enum value doubles as its row number, so the enum and the table have to keep the
 * same order. descriptor wraps a row for the rule model, and advancedFindField leads back from
 * such a wrapper to the enum value.
 */
#include "app/find/AdvancedFindField.h"

#include <array>

namespace app {

namespace {

using advancedfind::FieldType;

// One row: the ID a saved rule stores, the name shown, the type and the path on a paper. The
// strings are read as Latin-1, so keep them to ASCII.
struct FieldInfo {
    const char* raw;
    const char* displayName;
    FieldType type;
    const char* keyPath;
};

// The row number is the enum value: pubMedID is 7 and takes the eighth row. A new field needs its
// enum value, a row at the same place and a larger array size. Two rows may share a path: notes
// and hasNotes differ by type.
constexpr std::array<FieldInfo, 20> fieldTable = {{
    {"title", "Title", FieldType::Text, "title"},
    {"authors", "Authors", FieldType::Text, "authors"},
    {"journal", "Journal", FieldType::Text, "journal"},
    {"abstract", "Abstract", FieldType::Text, "supplementaryData.abstract"},
    {"notes", "Notes", FieldType::Text, "supplementaryData.notes"},
    {"keywords", "Keywords", FieldType::Text, "supplementaryData.keywords"},
    {"doi", "DOI", FieldType::Text, "supplementaryData.doi"},
    {"pubMedID", "PubMed ID", FieldType::Text, "supplementaryData.pubMedID"},
    {"pmcID", "PMC ID", FieldType::Text, "supplementaryData.pmcID"},
    {"tag", "Tag", FieldType::Tag, "tags"},
    {"read", "Read", FieldType::Boolean, "read"},
    {"priorityRead", "Priority Read", FieldType::Boolean, "supplementaryData.priorityRead"},
    {"openAccess", "Open Access", FieldType::Boolean, "supplementaryData.openAccess"},
    {"hasPDF", "Has PDF", FieldType::BooleanExact, "pdfs"},
    {"hasNotes", "Has Notes", FieldType::BooleanExact, "supplementaryData.notes"},
    {"rating", "Rating", FieldType::Numeric, "supplementaryData.rating"},
    {"publicationDate", "Publication Date", FieldType::Date, "publicationDate"},
    {"dateAdded", "Date Added", FieldType::Date, "dateAdded"},
    {"lastOpened", "Last Opened", FieldType::Date, "supplementaryData.lastOpened"},
    {"readDate", "Read Date", FieldType::Date, "supplementaryData.readDate"},
}};

// Refers to its row instead of copying it, which holds because fieldTable lives as long as the
// program.
class PaperField : public advancedfind::FieldDescriptor {
public:
    explicit PaperField(AdvancedFindField field)
        : field_(field)
        , info_(fieldTable[size_t(fieldIndex(field))]) {}
    QString fieldID() const override { return QString::fromLatin1(info_.raw); }
    QString displayName() const override { return QString::fromLatin1(info_.displayName); }
    FieldType fieldType() const override { return info_.type; }
    QString keyPath() const override { return QString::fromLatin1(info_.keyPath); }
    AdvancedFindField field() const { return field_; }

private:
    AdvancedFindField field_;
    const FieldInfo& info_;
};

} // namespace

const QList<AdvancedFindField>& allAdvancedFindFields() {
    // Built once, by the first call; later calls return the same list.
    static const QList<AdvancedFindField> all = [] {
        QList<AdvancedFindField> list;
        for (int index = 0; index < int(fieldTable.size()); ++index)
            list << static_cast<AdvancedFindField>(index);
        return list;
    }();
    return all;
}

int fieldIndex(AdvancedFindField field) {
    return static_cast<int>(field);
}

std::optional<AdvancedFindField> advancedFindFieldAt(qint64 index) {
    // The range is tested on the full 64 bits: 2^32 is refused here, where narrowing it first
    // would give 0, the title field.
    if (index < 0 || index >= qint64(fieldTable.size())) return std::nullopt;
    return static_cast<AdvancedFindField>(index);
}

QString rawValue(AdvancedFindField field) {
    return QString::fromLatin1(fieldTable[size_t(fieldIndex(field))].raw);
}

std::optional<AdvancedFindField> advancedFindFieldFromRawValue(const QString& raw) {
    for (AdvancedFindField field : allAdvancedFindFields())
        if (rawValue(field) == raw) return field;
    return std::nullopt;
}

std::shared_ptr<const advancedfind::FieldDescriptor> descriptor(AdvancedFindField field) {
    // Filled in enum order, so fieldIndex is also the position here, and repeated calls for a
    // field share one object.
    static const QList<std::shared_ptr<const advancedfind::FieldDescriptor>> descriptors = [] {
        QList<std::shared_ptr<const advancedfind::FieldDescriptor>> list;
        for (AdvancedFindField each : allAdvancedFindFields())
            list << std::make_shared<const PaperField>(each);
        return list;
    }();
    return descriptors[fieldIndex(field)];
}

std::optional<AdvancedFindField>
advancedFindField(const advancedfind::FieldDescriptor& descriptor) {
    // Recognised by class, not by ID: a descriptor of another class gives nothing even if its
    // fieldID is "title".
    if (const auto* paperField = dynamic_cast<const PaperField*>(&descriptor))
        return paperField->field();
    return std::nullopt;
}

} // namespace app

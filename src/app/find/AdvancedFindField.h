#pragma once

#include "advancedfind/FieldDescriptor.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace app {

// The twenty searchable fields of a paper, in pop-up order; the underlying value is the index.
// Fields of one type form one run (text, tag, Boolean, yes/no questions, rating, dates).
enum class AdvancedFindField {
    title,
    authors,
    journal,
    abstract,
    notes,
    keywords,
    doi,
    pubMedID,
    pmcID,
    tag,
    read,
    priorityRead,
    openAccess,
    hasPDF,
    hasNotes,
    rating,
    publicationDate,
    dateAdded,
    lastOpened,
    readDate,
};

const QList<AdvancedFindField>& allAdvancedFindFields();
int fieldIndex(AdvancedFindField field);
std::optional<AdvancedFindField> advancedFindFieldAt(qint64 index);
// The raw value, e.g. "pubMedID"; what a saved rule stores as its field ID.
QString rawValue(AdvancedFindField field);
// An exact, case-sensitive match of a raw value.
std::optional<AdvancedFindField> advancedFindFieldFromRawValue(const QString& raw);

// The field as the rule model sees it: ID, name, type and key path on a paper. One shared
// descriptor per field.
std::shared_ptr<const advancedfind::FieldDescriptor> descriptor(AdvancedFindField field);
// The field behind a descriptor, when it is one of these.
std::optional<AdvancedFindField> advancedFindField(const advancedfind::FieldDescriptor& descriptor);

} // namespace app

#pragma once

#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"

#include <QSet>

namespace app {

class Paper;

// The further data of one paper: identifiers, abstract, notes, rating and read dates. Born
// with its paper; without one it is an orphan that housekeeping tombstones.
class Supplementary : public platform::ManagedObject {
public:
    static QString entityName();
    static platform::FetchRequest fetchRequest();
    // The keys whose change changes a derived key: "doiIsInvalid" follows "doi" and "paper".
    // The model reports derived keys as changed by this table.
    static QSet<QString> keyPathsForValuesAffectingValue(const QString& key);

    // The most user-perceived characters a keywords text may have.
    static constexpr qsizetype maximumKeywordsLength = 300;

    std::optional<QString> abstract() const;
    void setAbstract(const std::optional<QString>& value);
    std::optional<QString> doi() const;
    void setDoi(const std::optional<QString>& value);
    std::optional<QString> keywords() const;
    // A longer text is dropped without a word; the stored keywords stay.
    void setKeywords(const std::optional<QString>& value);
    std::optional<QString> notes() const;
    void setNotes(const std::optional<QString>& value);
    std::optional<QString> pmcID() const;
    void setPmcID(const std::optional<QString>& value);
    std::optional<QString> pubMedID() const;
    void setPubMedID(const std::optional<QString>& value);
    std::optional<QDateTime> lastOpened() const;
    void setLastOpened(const std::optional<QDateTime>& value);
    // setLastOpened on the further data of each of the papers (of one context), in one pass: a
    // drop on a tag marks every dropped paper opened.
    static void setPapersLastOpened(const QList<platform::ManagedObject*>& papers,
                                    const QDateTime& value);
    std::optional<QDateTime> readDate() const;
    void setReadDate(const std::optional<QDateTime>& value);
    std::optional<QDateTime> taggedForDeletionDate() const;
    void setTaggedForDeletionDate(const std::optional<QDateTime>& value);
    bool priorityRead() const;
    void setPriorityRead(bool value);
    bool openAccess() const;
    void setOpenAccess(bool value);
    qint16 rating() const;
    void setRating(qint16 value);

    Paper* paper() const;
    // Linking to a paper lifts a tombstone (and logs that it was there).
    void setPaper(Paper* paper);

    // True when the DOI reached through the paper is present, not empty and not of the form
    // "10" + any character + 4 to 9 digits + "/" + suffix (letter case ignored).
    bool doiIsInvalid() const;
    // The abstract as a collapsible HTML block; nothing without an abstract.
    std::optional<QString> abstractDetailsHTML() const;
    // For log lines: the identifiers and the tombstone.
    QString description() const;
};

} // namespace app

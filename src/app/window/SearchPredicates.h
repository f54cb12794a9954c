#pragma once

#include "platform/store/Predicate.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace app {

class Tag;

// The whole filter state of the papers table: the search text of one scope, the Filter menu's
// flags and the rating level. A plain value; the tags of the exclusions belong to the view
// context. A text counts as set when it is present and not empty, used exactly as typed.
struct SearchPredicates {
    std::optional<QString> title;
    std::optional<QString> authors;
    std::optional<QString> journal;
    std::optional<QString> abstract;
    std::optional<QString> notes;
    std::optional<QString> any;
    std::optional<QString> toBeTagged;
    QList<Tag*> toBeTaggedExclusions; // only read with toBeTagged
    bool priorityRead = false;
    std::optional<bool> read;
    bool readThisYear = false;
    std::optional<qint16> rating;
    std::optional<bool> hasPDF;
    bool hasMultiplePDFs = false;
    std::optional<bool> hasNotes;
    bool hasS4MELink = false;
    bool hasNoJournal = false;
    bool isPreprint = false;
    bool isOpenAccess = false;
    bool isUntagged = false;
    bool hasNoPubMedID = false;
    bool hasNoPMCID = false;

    bool operator==(const SearchPredicates& other) const = default;

    // The AND of what every set field contributes, or nothing when none is set. `now` is the
    // clock's time, from which readThisYear counts. Logs the read-this-year start date and,
    // with `read` set, the read condition.
    std::optional<platform::Predicate> predicate(const QDateTime& now) const;
    // The same without the text fields and the to-be-tagged group; logs nothing.
    std::optional<platform::Predicate> predicateExcludingSearch(const QDateTime& now) const;
    std::optional<platform::Predicate> ratingPredicate() const;
    // Exactly when predicate() gives something; exclusions alone do not count.
    bool isActive() const;

    // Title, abstract, keywords and notes containing the label: with case and diacritics
    // respected when the label is its own upper case (IL-6), ignored otherwise (fatigue).
    static QList<platform::Predicate> termPredicates(const QString& label);
    // 1 January of this year, or of last year throughout January.
    static QDateTime readThisYearStart(const QDateTime& now);

private:
    QList<platform::Predicate> flagPredicates(const QDateTime& now, bool logging) const;
};

} // namespace app

#include "app/window/SearchPredicates.h"

#include "app/model/Tag.h"

#include "basekit/DateFormatting.h"
#include "basekit/DateHelpers.h"
#include "basekit/Loggers.h"
#include "common/ReferenceText.h"
#include "common/ReferenceURLs.h"

#include <QTimeZone>

namespace app {

using platform::Predicate;
using Operator = platform::Predicate::Operator;

namespace {

constexpr Predicate::Options foldAll = Predicate::CaseInsensitive | Predicate::DiacriticInsensitive;

bool isSet(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

Predicate contains(const QString& keyPath, const QString& text,
                   Predicate::Options options = foldAll) {
    return Predicate::compare(keyPath, Operator::Contains, text, options);
}

const QString kRating = QStringLiteral("supplementaryData.rating");
const QString kNotesLength = QStringLiteral("supplementaryData.notes.length");

std::optional<Predicate> conjunction(const QList<Predicate>& parts) {
    if (parts.isEmpty()) return std::nullopt;
    return Predicate::all(parts);
}

} // namespace

QList<Predicate> SearchPredicates::termPredicates(const QString& label) {
    const Predicate::Options options = label == label.toUpper() ? Predicate::Options() : foldAll;
    return {
        contains(QStringLiteral("title"), label, options),
        contains(QStringLiteral("supplementaryData.abstract"), label, options),
        contains(QStringLiteral("supplementaryData.keywords"), label, options),
        contains(QStringLiteral("supplementaryData.notes"), label, options),
    };
}

QDateTime SearchPredicates::readThisYearStart(const QDateTime& now) {
    const int month = now.toTimeZone(QTimeZone::systemTimeZone()).date().month();
    // Early in the year the list would be nearly empty: January still shows last year's reading.
    const QDateTime within = month == 1 ? basekit::addingWeeks(now, -10) : now;
    return basekit::startOfYear(within);
}

std::optional<Predicate> SearchPredicates::ratingPredicate() const {
    if (!rating) return std::nullopt;
    const qint16 level = *rating;
    if (level == 1 || level == 2)
        return Predicate::all(
            {Predicate::compare(kRating, Operator::LessOrEqual, QVariant::fromValue(level)),
             Predicate::compare(kRating, Operator::Greater, 0)});
    return Predicate::compare(kRating, Operator::GreaterOrEqual, QVariant::fromValue(level));
}

QList<Predicate> SearchPredicates::flagPredicates(const QDateTime& now, bool logging) const {
    QList<Predicate> parts;
    if (priorityRead)
        parts << Predicate::equal(QStringLiteral("supplementaryData.priorityRead"), true);
    if (read) {
        const Predicate readPredicate = Predicate::equal(QStringLiteral("read"), *read);
        if (logging)
            basekit::log::ui().log(
                platform::quotedForLog(readPredicate.predicateFormat(), platform::logQuoteLength));
        parts << readPredicate;
    }
    if (readThisYear) {
        const QDateTime start = readThisYearStart(now);
        if (logging)
            basekit::log::ui().log(
                "Set read predicate start date to " +
                platform::quotedForLog(basekit::shortDateString(start), platform::logQuoteLength));
        parts << Predicate::compare(QStringLiteral("supplementaryData.readDate"),
                                    Operator::GreaterOrEqual, start);
    }
    if (hasPDF)
        parts << Predicate::compare(QStringLiteral("pdfs.@count"),
                                    *hasPDF ? Operator::Greater : Operator::Equal, 0);
    if (hasMultiplePDFs)
        parts << Predicate::compare(QStringLiteral("pdfs.@count"), Operator::Greater, 1);
    if (hasNotes) {
        const Predicate withNotes = Predicate::compare(kNotesLength, Operator::Greater, 0);
        parts << (*hasNotes ? withNotes : Predicate::negation(withNotes));
    }
    if (hasNoJournal)
        parts << Predicate::negation(Predicate::all(
            {Predicate::isNotNil(QStringLiteral("journal")),
             Predicate::compare(QStringLiteral("journal"), Operator::NotEqual, QString())}));
    if (isPreprint)
        parts << Predicate::compare(QStringLiteral("journal"), Operator::BeginsWith,
                                    QStringLiteral("Preprint"), foldAll);
    if (isOpenAccess)
        parts << Predicate::equal(QStringLiteral("supplementaryData.openAccess"), true);
    if (isUntagged) parts << Predicate::compare(QStringLiteral("tags.@count"), Operator::Equal, 0);
    if (hasNoPubMedID)
        parts << Predicate::negation(Predicate::compare(
            QStringLiteral("supplementaryData.pubMedID.length"), Operator::Greater, 0));
    if (hasNoPMCID)
        parts << Predicate::negation(Predicate::compare(
            QStringLiteral("supplementaryData.pmcID.length"), Operator::Greater, 0));
    if (hasS4MELink)
        parts << contains(QStringLiteral("supplementaryData.notes"), common::urls::forumHost());
    if (const std::optional<Predicate> byRating = ratingPredicate()) parts << *byRating;
    return parts;
}

std::optional<Predicate> SearchPredicates::predicate(const QDateTime& now) const {
    QList<Predicate> parts;
    if (isSet(title)) parts << contains(QStringLiteral("title"), *title);
    if (isSet(authors)) parts << contains(QStringLiteral("authors"), *authors);
    if (isSet(journal)) parts << Predicate::equal(QStringLiteral("journal"), *journal, foldAll);
    if (isSet(abstract)) parts << contains(QStringLiteral("supplementaryData.abstract"), *abstract);
    if (isSet(notes)) parts << contains(QStringLiteral("supplementaryData.notes"), *notes);
    if (isSet(any)) {
        QList<Predicate> fields;
        for (const char* keyPath :
             {"title", "journal", "supplementaryData.abstract", "supplementaryData.keywords",
              "supplementaryData.doi", "supplementaryData.notes"})
            fields << contains(QString::fromLatin1(keyPath), *any);
        parts << Predicate::either(fields);
    }
    if (isSet(toBeTagged)) {
        QStringList labels = common::pipeSeparatedComponents(*toBeTagged);
        if (labels.isEmpty()) labels << *toBeTagged;
        QList<Predicate> terms;
        for (const QString& label : labels)
            terms << termPredicates(label);
        QList<Predicate> group;
        for (const Tag* tag : toBeTaggedExclusions)
            group << Predicate::negation(Predicate::objectIn(tag, QStringLiteral("tags")));
        group << Predicate::either(terms);
        parts << Predicate::all(group);
    }
    parts << flagPredicates(now, true);
    return conjunction(parts);
}

std::optional<Predicate> SearchPredicates::predicateExcludingSearch(const QDateTime& now) const {
    return conjunction(flagPredicates(now, false));
}

bool SearchPredicates::isActive() const {
    return isSet(title) || isSet(authors) || isSet(journal) || isSet(abstract) || isSet(notes) ||
           isSet(any) || isSet(toBeTagged) || priorityRead || read || readThisYear || rating ||
           hasPDF || hasMultiplePDFs || hasNotes || hasS4MELink || hasNoJournal || isPreprint ||
           isOpenAccess || isUntagged || hasNoPubMedID || hasNoPMCID;
}

} // namespace app

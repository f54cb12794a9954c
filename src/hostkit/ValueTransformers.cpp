/*
 * Turns model values into what views display: short counts, text colours, and abstracts or notes
 * with search terms marked. A value of an unexpected type gives an empty QVariant. The two
 * highlighting transformers inherit their terms from SearchTermsObserver, which replaces the list
 * on each search notification; a transform reads the list as it stands at that moment. Both search
 * a folded copy of the text but apply the ranges found to the original.
 */
#include "hostkit/ValueTransformers.h"

#include "basekit/StoredSettingHelpers.h"
#include "common/NotificationNames.h"
#include "deskkit/Colors.h"
#include "hostkit/FoldedSearch.h"
#include "hostkit/TextAttributes.h"
#include "platform/notify/NotificationCenter.h"

#include <QColor>
#include <QThread>

#include <algorithm>

namespace hostkit {

namespace {

// Looks at the stored type, not at what could be converted: a bool, a double or the string "12" is
// refused.
bool isInteger(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A match inside a Markdown link target, "[text](target)", is left alone.
bool inLinkTarget(const QString& text, const TextRange& match) {
    if (text.left(match.start).endsWith(QStringLiteral("]("))) return true;
    for (qsizetype i = match.end(); i < text.size(); ++i) {
        if (text[i] == u')') return true;
        if (text[i] == u']') return false;
    }
    return false;
}

} // namespace

const QString& AbbreviatedCountTransformer::name() {
    static const QString text = QStringLiteral("AbbreviatedCountTransformer");
    return text;
}

QVariant AbbreviatedCountTransformer::transformedValue(const QVariant& value) const {
    if (!isInteger(value)) return {};
    return basekit::abbreviated(value.toLongLong());
}

const QString& ActiveColorTransformer::name() {
    static const QString text = QStringLiteral("ActiveColorTransformer");
    return text;
}

// Takes a real bool only; an integer 0 or 1 gives an empty result.
QVariant ActiveColorTransformer::transformedValue(const QVariant& value) const {
    if (value.typeId() != QMetaType::Bool) return {};
    return value.toBool() ? deskkit::labelColor() : deskkit::secondaryLabelColor();
}

SearchTermsObserver::SearchTermsObserver() {
    Q_ASSERT(QThread::currentThread() == thread());
    platform::NotificationCenter::defaultCenter().addObserver(
        this, common::notification::searchTermUpdated(),
        [this](const platform::Notification& note) {
            const QVariant text = note.userInfo.value(common::notification::key::searchString());
            // A note without a string clears the terms, so highlighting stops instead of
            // continuing with the previous search.
            searchTerms_ = text.typeId() == QMetaType::QString
                               ? pipeSeparatedComponents(text.toString())
                               : QStringList();
        });
}

const QString& AbstractTransformer::name() {
    static const QString text = QStringLiteral("AbstractTransformer");
    return text;
}

QVariant AbstractTransformer::transformedValue(const QVariant& value) const {
    if (value.typeId() != QMetaType::QString) return {};
    return QVariant::fromValue(transformedAbstractAttributedString(value.toString()));
}

// Returns the plain text alone; the highlighting exists only in the formats and is dropped with
// them.
QVariant AbstractTransformer::reverseTransformedValue(const QVariant& value) const {
    if (value.metaType() != QMetaType::fromType<basekit::AttributedString>()) return {};
    return value.value<basekit::AttributedString>().string();
}

basekit::AttributedString
AbstractTransformer::transformedAbstractAttributedString(const QString& abstract) const {
    basekit::AttributedString result(abstract, abstractText());
    if (searchTerms().isEmpty()) return result;
    // Folded once and shared by all terms.
    const FoldedText text(abstract);
    for (const QString& term : searchTerms()) {
        QTextCharFormat highlight;
        // The highlight carries the abstract font itself, so a marked range does not depend on the
        // base format for it.
        if (const auto font = abstractFont()) highlight.setFont(*font);
        highlight.setForeground(QColor(Qt::white));
        highlight.setBackground(deskkit::systemGreen());
        // Each search resumes at the end of the last match, so "aa" in "aaaa" is found at 0 and 2,
        // not at 1. Matches of different terms may overlap; since they share one look, they need
        // no sorting out here, unlike in transformedNotes().
        for (auto match = text.find(term); match; match = text.find(term, match->end()))
            result.setFormat(match->start, match->length, highlight);
    }
    return result;
}

const QString& NotesSearchHighlightTransformer::name() {
    static const QString text = QStringLiteral("NotesSearchHighlightTransformer");
    return text;
}

QVariant NotesSearchHighlightTransformer::transformedValue(const QVariant& value) const {
    if (value.typeId() != QMetaType::QString) return {};
    return transformedNotes(value.toString());
}

QString NotesSearchHighlightTransformer::transformedNotes(const QString& notes) const {
    if (searchTerms().isEmpty() || notes.isEmpty()) return notes;
    const FoldedText text(notes);
    QList<TextRange> matches;
    for (const QString& term : searchTerms())
        for (auto match = text.find(term); match; match = text.find(term, match->end()))
            if (!inLinkTarget(notes, *match)) matches << *match;
    // Matches were gathered term by term and must be in text order for the next step. The sort is
    // stable, so at equal starts the earlier term wins: with "cat" before "category", the text
    // "category" gets only "cat" marked.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
    QList<TextRange> kept;
    // A match is kept if it starts at or after the end of the last one kept, so tags never nest or
    // cross. Of the ranges 0–3, 2–5 and 3–6, the first and third stay.
    for (const TextRange& match : matches)
        if (kept.isEmpty() || match.start >= kept.last().end()) kept << match;
    QString result = notes;
    // Works from the back, and closes before it opens, because an insertion shifts everything
    // behind it. For the range 2–5 in "a cat", the closing tag goes in at 5 and then the opening
    // one at 2, giving "a <mark>cat</mark>"; the positions of earlier matches still hold.
    for (auto it = kept.crbegin(); it != kept.crend(); ++it) {
        result.insert(it->end(), QStringLiteral("</mark>"));
        result.insert(it->start, QStringLiteral("<mark>"));
    }
    return result;
}

QString
NotesSearchHighlightTransformer::transformedNotes(const QString& notes,
                                                  const std::optional<QString>& searchTerm) {
    // Overwrites the same list the notification fills, so whichever came last applies.
    setSearchTerms(searchTerm ? pipeSeparatedComponents(*searchTerm) : QStringList());
    return transformedNotes(notes);
}

// The highlighting transformers subscribe in their constructors, so they begin following the
// search here, each with its own list of terms.
void registerValueTransformers() {
    using platform::ValueTransformer;
    ValueTransformer::setValueTransformer(std::make_shared<AbbreviatedCountTransformer>(),
                                          AbbreviatedCountTransformer::name());
    ValueTransformer::setValueTransformer(std::make_shared<AbstractTransformer>(),
                                          AbstractTransformer::name());
    ValueTransformer::setValueTransformer(std::make_shared<ActiveColorTransformer>(),
                                          ActiveColorTransformer::name());
    ValueTransformer::setValueTransformer(std::make_shared<NotesSearchHighlightTransformer>(),
                                          NotesSearchHighlightTransformer::name());
}

} // namespace hostkit

/*
 * String functions over UTF-16 text: title casing through ICU, diacritic removal through Unicode
 * normalisation, and two ways of counting. None of them calls another or keeps state.
 */
#include "scrubkit/TextHelpers.h"

#include <QTextBoundaryFinder>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace scrubkit {

QString text::capitalised(const QString& text) {
    icu::UnicodeString unicode(reinterpret_cast<const char16_t*>(text.utf16()),
                               static_cast<int32_t>(text.size()));
    // The root locale keeps the result independent of the user's language; Turkish rules would
    // turn "i" into a dotted capital.
    unicode.toTitle(nullptr, icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar*>(unicode.getBuffer()), unicode.length());
}

QString text::strippingDiacritics(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    // Walk by code points by hand so that a lone surrogate is kept as it is.
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar unit = decomposed.at(i);
        if (unit.isHighSurrogate() && i + 1 < decomposed.size() &&
            decomposed.at(i + 1).isLowSurrogate()) {
            const QChar low = decomposed.at(++i);
            // A mark outside the basic plane takes two units, so its category must be read from
            // the joined code point.
            if (QChar::category(QChar::surrogateToUcs4(unit, low)) != QChar::Mark_NonSpacing)
                kept.append(unit).append(low);
        } else if (unit.category() != QChar::Mark_NonSpacing) {
            kept.append(unit);
        }
    }
    // Recomposing joins what decomposition split but the loop kept, such as Hangul syllables; "é"
    // has lost its accent by now and stays "e".
    return kept.normalized(QString::NormalizationForm_C);
}

qsizetype text::characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0 and returns -1 past the end, so empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

qsizetype text::countOccurrences(const QString& text, const QString& needle) {
    // An empty needle would match without moving the search on, and the loop would not end.
    if (needle.isEmpty()) return 0;
    qsizetype count = 0;
    // Stepping by the needle's length prevents overlaps: "aa" in "aaaa" is found at 0 and 2.
    for (qsizetype at = text.indexOf(needle); at >= 0;
         at = text.indexOf(needle, at + needle.size()))
        ++count;
    return count;
}

} // namespace scrubkit

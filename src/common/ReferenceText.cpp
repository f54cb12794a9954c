/*
 * Reads and rewrites short texts that belong to references: search highlights, keywords, DOIs,
 * tags, forum links and notes. The functions keep no state between calls, and where a text does
 * not fit they return nothing, an empty list or the text unchanged. The most involved path turns
 * an application link into a Markdown link: it splits the query with the hand-over helpers,
 * decodes the title a second time and escapes it.
 */
#include "common/ReferenceText.h"

#include "common/HandOver.h"
#include "common/URLScheme.h"

#include "basekit/CharacterSet.h"
#include "basekit/PatternMatching.h"
#include "basekit/StringHelpers.h"

#include "platform/text/Regex.h"
#include "platform/text/Utf8.h"

namespace common {

using platform::Regex;

namespace {

// Wraps matches of the terms, ignoring case but keeping the text's own spelling: "dna" in "DNA
// repair" gives "<strong>DNA</strong> repair". The lookarounds skip a match that touches an
// asterisk, so a term already written as "**DNA**" is not wrapped again.
QString highlighting(const QString& text, const QStringList& terms, const QString& replacement) {
    QStringList alternatives;
    // An empty alternative would match at every position and scatter markup through the text.
    // Escaping makes a term such as "p.53" match literally.
    for (const QString& term : terms)
        if (!term.isEmpty()) alternatives << Regex::escape(term);
    if (alternatives.isEmpty()) return text;
    const Regex regex(QStringLiteral("(?<!\\*)(?i)(?:%1)(?!\\*)").arg(alternatives.join(u'|')),
                      Regex::Quiet);
    if (!regex.isValid()) return text;
    return regex.replaceAll(text, replacement);
}

// Percent-decoding that fails on a "%" without two hexadecimal digits or on bytes that are no
// UTF-8, as a second decoding of an already decoded value must.
std::optional<QString> strictlyPercentDecoded(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Qt's own decoding reports no error for a malformed escape, so the escapes are checked first:
    // "50%" and "%2" fail, "%20" passes. The length test comes before the two digit tests and
    // keeps them inside the array.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '%' && (i + 2 >= bytes.size() || !isxdigit(uchar(bytes[i + 1])) ||
                                !isxdigit(uchar(bytes[i + 2]))))
            return std::nullopt;
    return platform::strictUtf8(QByteArray::fromPercentEncoding(bytes));
}

// Text that stays the plain text of a Markdown link: every ASCII punctuation character is
// escaped with a backslash, so it can neither close the link early, nor hold HTML, emphasis or
// an address that would become a link of its own.
QString markdownLinkText(const QString& text) {
    // The backslash is in the set too; otherwise one in the text would cancel the escape added
    // after it. "a]b" becomes "a\]b".
    static const QString punctuation = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (punctuation.contains(c)) escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

QString highlightingWithHTML(const QString& text, const QStringList& terms) {
    return highlighting(text, terms, QStringLiteral("<strong>$0</strong>"));
}

QString highlightingWithMarkdown(const QString& text, const QStringList& terms) {
    return highlighting(text, terms, QStringLiteral("**$0**"));
}

QString markdownSafe(const QString& text) {
    // replace() changes its string in place, hence the copy. An ampersand is left alone, so a
    // second pass over the result changes nothing.
    return QString(text)
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

// Tries all four separators and keeps the last one that splits the text: "a,b; c" ends as "a,b"
// and "c" through "; ". A text without a separator gives an empty list, not a list of one. Pieces
// are neither trimmed nor dropped when empty.
QStringList keywordsArray(const QString& text) {
    QStringList result;
    for (const char* separator : {";", ",", "; ", ", "}) {
        const QStringList pieces = text.split(QString::fromLatin1(separator), Qt::KeepEmptyParts);
        if (pieces.size() >= 2) result = pieces;
    }
    return result;
}

// Looser than doiIsInvalid() and not its opposite: "10.123/abc" passes here with three digits, yet
// doiIsInvalid() calls it invalid because it wants at least four.
bool isValidDOI(const QString& text) {
    return Regex(QStringLiteral("10\\.[0-9]{3,}\\S*")).matchesWhole(text);
}

bool doiIsInvalid(const QString& doi) {
    // An empty DOI counts as absent, not as invalid.
    if (doi.isEmpty()) return false;
    return !Regex(doiPattern(), Regex::CaseInsensitive).matchesWhole(doi);
}

const QString& doiPattern() {
    // The suffix class lists capitals only, so small letters match only when the pattern is used
    // without regard to case, as doiIsInvalid() does.
    static const QString pattern = QStringLiteral("^10.\\d{4,9}\\/[-._;()\\/:A-Z0-9]+$");
    return pattern;
}

std::optional<QString> doiString(const QString& text) {
    const auto match =
        Regex(QStringLiteral("(?:doi:?\\s*|https://doi.org/)(?<doi>10\\.[0-9]{3,}\\S*)"))
            .firstMatch(text);
    if (!match) return std::nullopt;
    // The prefix group does not capture, so the DOI is group 1: "doi: 10.1000/xyz" gives
    // "10.1000/xyz". It runs up to the next white space.
    return match->captured(1);
}

std::optional<QString> noteLinkFromLumetraURLString(const QString& text) {
    if (!QUrl(text, QUrl::StrictMode).isValid()) return std::nullopt;
    const auto items = handover::queryItems(encodedQueryOf(text));
    if (items.isEmpty()) return std::nullopt;
    const auto doi = handover::value(items, QStringLiteral("doi"));
    // An empty "doi=" still counts as a value here; only a missing item or one without "=" ends
    // the function.
    if (!doi) return std::nullopt;
    QString title = *doi;
    // queryItems() has decoded the title once, and this is the second decoding: "A%2520B" becomes
    // "A%20B", then "A B". If the second one fails, as for "50%25", which is "50%" by then, the
    // DOI serves as the title.
    if (const auto encodedTitle = handover::value(items, QStringLiteral("title")))
        title = strictlyPercentDecoded(*encodedTitle).value_or(*doi);
    // Both values go into a single arg() call, which replaces in one pass; with chained calls, a
    // "%2" inside the title would be filled with the DOI.
    QString link = QStringLiteral("[%1](lumetra://?doi=%2)")
                       .arg(markdownLinkText(title), encodedDOIForLink(*doi));
    const auto date = handover::value(items, QStringLiteral("date"));
    // The first four characters are taken as the year without a check that they are digits:
    // "2021-03-04" adds " (2021)". A shorter date adds nothing.
    if (date && basekit::characterCount(*date) >= 4)
        link += QStringLiteral(" (%1)").arg(basekit::prefixCharacters(*date, 4));
    return link;
}

QString initialCapitalised(const QString& text) {
    if (basekit::characterCount(text) < 2) return basekit::capitalized(text);
    const QString first = basekit::firstCharacter(text);
    // Only the first character is passed on, so capitals later in the text survive: "mRNA levels"
    // becomes "MRNA levels". Its size is in UTF-16 units and may exceed 1.
    return basekit::capitalized(first) + text.mid(first.size());
}

QString normalisedTag(const QString& text) {
    // Each space gives its own hyphen and the case is kept: "Long Covid" becomes "#Long-Covid".
    // The "#" is added even if the text already starts with one.
    return u'#' + QString(text).replace(u' ', u'-');
}

QStringList pipeSeparatedComponents(const QString& text) {
    QStringList result;
    for (const QString& piece : text.split(u'|', Qt::SkipEmptyParts)) {
        // The component is the half-open range from start to end, narrowed from both sides.
        qsizetype start = 0, end = piece.size();
        while (start < end && basekit::isHorizontalWhiteSpace(piece[start].unicode()))
            ++start;
        while (end > start && basekit::isHorizontalWhiteSpace(piece[end - 1].unicode()))
            --end;
        // SkipEmptyParts drops only pieces of no length; this test also drops blank ones, so "a |
        // | b" gives "a" and "b".
        if (end > start) result << piece.mid(start, end - start);
    }
    return result;
}

QString upToAnchor(const QString& text) {
    // Without a "#", indexOf() gives -1, and left() with a negative length returns the whole text.
    return text.left(text.indexOf(u'#'));
}

QString upToPage(const QString& text) {
    // Only a whole path component counts, so a thread named "…front-page-news…" keeps its name.
    const auto match = Regex(QStringLiteral("/page-[0-9]+(?=[/?#]|$)")).firstMatch(text);
    // The + 1 keeps the slash before the page: "threads/a.1/page-3#post-9" becomes "threads/a.1/".
    return match ? text.left(match->start() + 1) : text;
}

std::optional<QString> initialS4MEMarkdownLink(const QString& text) {
    // Hyphens, bars and white space may come before the link, but nothing else. The lazy group
    // stops at the first closing bracket: "- [S4ME](abc) more" gives "abc".
    const QStringList found =
        basekit::groups(text, QStringLiteral("^(?:[-|\\s]*\\[S4ME\\]\\()(.*?)(?:\\))"));
    // A match yields two entries, the whole match and the address, so another count means there is
    // no such link at the start.
    if (found.size() != 2) return std::nullopt;
    return found[1];
}

bool containsRealNotes(const QString& text) {
    // A length of exactly 200 is not enough by itself. The two marks count anywhere in the text,
    // not just at the start of a line, so "A - B" is enough.
    return basekit::characterCount(text) > 200 || text.contains(QStringLiteral("- ")) ||
           text.contains(QStringLiteral("##"));
}

qint64 numberOfOccurrencesOf(const QString& text, const QString& string) {
    return basekit::countOccurrences(text, string);
}

} // namespace common

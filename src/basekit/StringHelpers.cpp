/*
 * Cuts, searches, recases and compares text, with some path, version and file-appending helpers
 * beside it. Work counted in characters goes through boundaries(), which asks ICU for the UTF-16
 * offsets of the character edges; callers index that list to slice the QString. Searches such as
 * slice() and occurrences() work in UTF-16 units instead, while deletingPrefix() and
 * deletingSuffix() match by units and then check the cut against the edges. The ICU iterator is
 * kept between calls, one for each thread.
 */
#include "basekit/StringHelpers.h"

#include <algorithm>

#include "basekit/Calendar.h"
#include "basekit/CharacterSet.h"
#include "basekit/DataHelpers.h"

#include "basekit/FileError.h"
#include "platform/text/IcuText.h"

#include "platform/text/NumericComparison.h"
#include "platform/text/Regex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

#include <limits>
#include <memory>

namespace basekit {

namespace {

using platform::fromUnicode;
using platform::toUnicode;

// UTF-16 offsets of every character boundary, 0 and the length included.
QList<qsizetype> boundaries(const QString& text) {
    // An iterator holds a text and a position, so threads cannot share one; each thread builds its
    // own on first use and reuses it, which spares the cost of creating one per call.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    // Offset 0 is there even for an empty text, so the list is never empty and its size less one
    // is the character count.
    QList<qsizetype> result{0};
    if (text.isEmpty()) return result;
    if (!iterator) { // without ICU data every UTF-16 unit stands alone
        for (qsizetype i = 1; i <= text.size(); ++i)
            result << i;
        return result;
    }
    const icu::UnicodeString input = toUnicode(text);
    // ICU refers to this string without copying it, so input must outlive the loop. The next call
    // sets a new text before it moves the iterator.
    iterator->setText(input);
    iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next())
        result << end;
    return result;
}

// The text split on a single separator, empty pieces kept.
QStringList split(const QString& text, const QString& separator) {
    return text.split(separator, Qt::KeepEmptyParts);
}

// A whole number written as an optional sign and ASCII digits only, within 64 bits; anything
// else (blanks, a decimal point, an empty text) is no number.
std::optional<qint64> integer(const QString& text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    // A lone sign, like an empty text, has no digits left here.
    if (i == text.size()) return std::nullopt;
    // toLongLong() skips blanks around a number, so the digits are checked first to refuse " 7".
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < u'0' || text[j] > u'9') return std::nullopt;
    // With only digits left, a failure means overflow: "9223372036854775808" is one too large.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

QStringList characters(const QString& text) {
    const auto edges = boundaries(text);
    QStringList result;
    // Two neighbouring edges frame one character: "ab" has edges 0, 1, 2 and gives two pieces.
    for (qsizetype i = 1; i < edges.size(); ++i)
        result << text.mid(edges[i - 1], edges[i] - edges[i - 1]);
    return result;
}

qsizetype characterCount(const QString& text) {
    return boundaries(text).size() - 1;
}

QString prefixCharacters(const QString& text, qsizetype n) {
    if (n <= 0) return {};
    const auto edges = boundaries(text);
    // edges[n] is where the n-th character ends. The list has one entry more than there are
    // characters, so n equal to the count is still a valid index and gives the whole text.
    return n >= edges.size() ? text : text.left(edges[n]);
}

bool isCharacterBoundary(const QString& text, qsizetype utf16Offset) {
    // An offset inside a surrogate pair, before a combining mark or outside the text is not in the
    // list and gives false.
    return boundaries(text).contains(utf16Offset);
}

QString capitalized(const QString& text) {
    const icu::UnicodeString input = toUnicode(text);
    icu::UnicodeString output;
    bool previousCased = false;
    for (int32_t i = 0; i < input.length();) {
        const UChar32 c = input.char32At(i);
        // A code point above U+FFFF takes two UTF-16 units, and stepping by the width keeps its
        // pair together.
        const int32_t width = U16_LENGTH(c);
        icu::UnicodeString piece(input, i, width);
        i += width;
        // Ignorable characters leave previousCased alone, so the state passes over them: in
        // "O'BRIEN" the O sets it, the apostrophe keeps it and the B is lower-cased.
        if (u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE)) {
            output += piece;
            continue;
        }
        // Title case differs from upper case for some letters: the single letter "ǆ" becomes "ǅ",
        // not "Ǆ".
        if (previousCased)
            piece.toLower(icu::Locale::getRoot());
        else
            piece.toTitle(nullptr, icu::Locale::getRoot(),
                          U_TITLECASE_NO_LOWERCASE | U_TITLECASE_NO_BREAK_ADJUSTMENT);
        output += piece;
        // An uncased character such as a blank or digit clears the state, so the next letter is a
        // capital: "a1b" gives "A1B".
        previousCased = u_hasBinaryProperty(c, UCHAR_CASED);
    }
    return fromUnicode(output);
}

QString folded(const QString& text, FoldingOptions options) {
    return platform::TextFold::folded(text, options);
}

QString folderPathFromUUID(const QString& text, bool usingEntireString) {
    // Splitting an empty text still gives one empty piece, so first() below has something to
    // return.
    const QStringList groups = split(text, QStringLiteral("-"));
    if (usingEntireString) return groups.join(u'/');
    const QString& first = groups.first();
    // Stored PDFs ask this for every record: a printable ASCII group (any UUID) is one
    // character per code unit, so it needs no search for character boundaries.
    const bool plain = std::all_of(first.cbegin(), first.cend(), [](QChar c) {
        // The lower bound also keeps out carriage return and line feed, which together are one
        // character but two units.
        return c.unicode() >= 0x20 && c.unicode() < 0x7f;
    });
    const QStringList letters = plain ? QStringList() : characters(first);
    const qsizetype count = plain ? first.size() : letters.size();
    QString result;
    for (qsizetype i = 0; i < count; ++i) {
        // The slash goes before characters 2, 4 and so on, never first or last: "9F3" gives
        // "9F/3".
        if (i > 0 && i % 2 == 0) result += u'/';
        if (plain)
            result += first[i];
        else
            result += letters[i];
    }
    return result;
}

QString abbreviatingWithTilde(const QString& path) {
    const QString home = QDir::homePath();
    // With "/" as home, the tests below would say nothing useful about a path, so it is left
    // alone.
    if (home.isEmpty() || home == u"/") return path;
    if (path == home) return QStringLiteral("~");
    // The added slash makes the match end at a whole folder name: home "/home/a" does not match
    // "/home/ab". The slash itself stays in the result, as in "~/x".
    if (path.startsWith(home + u'/')) return u'~' + path.mid(home.size());
    return path;
}

QString expandingTilde(const QString& path) {
    if (!path.startsWith(u'~')) return path;
    const qsizetype slash = path.indexOf(u'/');
    // For "~/x" the slash is at 1 and the user is empty; for "~u/x" it is at 2 and the user is
    // "u". Without a slash, -1 takes the rest of the text.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    QString home;
    if (user.isEmpty()) {
        home = QDir::homePath();
    } else {
        // The entry belongs to the C library, and a later lookup may overwrite it, so the folder
        // is decoded into a QString at once. An unknown user leaves the path as it was.
        const passwd* entry = getpwnam(user.toLocal8Bit().constData());
        if (!entry) return path;
        home = QFile::decodeName(entry->pw_dir);
    }
    return slash < 0 ? home : home + path.mid(slash);
}

namespace {
QString lastPathComponent(const QString& path) {
    QString trimmed = path;
    // Trailing slashes do not count as an empty last component: "/a/b//" gives "b". The size test
    // keeps the root "/" itself.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed == u"/" ? trimmed : trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

// Position of the extension's dot in a file name; a leading dot starts no extension.
qsizetype extensionDot(const QString& name) {
    // Only the last dot counts, and one at the very end starts no extension either: "a.tar.gz" has
    // "gz", "a." has none.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && dot < name.size() - 1 ? dot : -1;
}
} // namespace

QString deletingPathExtension(const QString& path) {
    const QString name = lastPathComponent(path);
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? name : name.left(dot);
}

QString pathExtension(const QString& path) {
    const QString name = lastPathComponent(path);
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString truncatedToWords(const QString& text, qint64 maximumCharacters) {
    // The words joined by single spaces, and where each word ends in that text.
    QString joined;
    QList<qsizetype> wordEnds;
    for (const char32_t c : text.toUcs4()) {
        // Each blank ends a word, so two in a row enclose an empty word and both stay as spaces:
        // "a  b" has word ends 1, 2 and 4.
        if (isHorizontalWhiteSpace(c)) {
            wordEnds << joined.size();
            joined += u' ';
        } else {
            joined += QString::fromUcs4(&c, 1);
        }
    }
    wordEnds << joined.size();
    // One segmentation serves every prefix: a boundary depends only on the text before it and
    // the character after it, so a prefix keeps the boundaries of the whole text that lie inside
    // it and ends with one of its own.
    const QList<qsizetype> edges = boundaries(joined);
    qsizetype inside = edges.size() - 1; // edges[inside] is the last boundary before the end
    // Longest prefix first. The ends only get smaller, so inside only moves down and the edges are
    // walked once for the whole loop.
    for (qsizetype words = wordEnds.size(); words > 0; --words) {
        const qsizetype end = wordEnds[words - 1];
        while (inside > 0 && edges[inside] >= end)
            --inside;
        // Edges 1 to inside end characters within the prefix, and the prefix's own end closes one
        // more. For "ab cd" the end 5 leaves inside at 4 and counts 5; with a maximum of 4, the
        // end 2 leaves it at 1, counts 2 and returns "ab".
        const qsizetype count = end == 0 ? 0 : inside + 1;
        if (count <= maximumCharacters) return joined.left(end);
    }
    return text;
}

QString truncated(const QString& text, qint64 length, const QString& truncationIndicator) {
    // A zero or negative length gives the indicator alone, since the prefix is then empty.
    if (characterCount(text) >= length) return prefixCharacters(text, length) + truncationIndicator;
    return text;
}

QString firstWord(const QString& text) {
    // Without a space indexOf() gives -1, and left(-1) returns the whole text.
    return text.left(text.indexOf(u' '));
}

QString lastWord(const QString& text) {
    // Without a space this is mid(0), the whole text; a trailing space gives an empty word.
    return text.mid(text.lastIndexOf(u' ') + 1);
}

QString abbreviatedToHyphen(const QString& text) {
    QStringList parts;
    for (const QString& word : split(text, QStringLiteral(" "))) {
        const qsizetype hyphen = word.indexOf(u'-');
        if (hyphen < 0) {
            parts << word;
            continue;
        }
        parts << word.left(hyphen);
        // "semi-dry red- wine" gives "semi red": the first hyphen of "red-" is its last character,
        // so "wine" is never reached.
        if (hyphen == word.size() - 1) break;
    }
    return parts.join(u' ');
}

QString initials(const QString& text) {
    QString result;
    // Empty pieces from doubled blanks or hyphens have no first character and add nothing:
    // "long-term  care" gives "ltc".
    for (const QString& piece : split(QString(text).replace(u'-', u' '), QStringLiteral(" ")))
        result += firstCharacter(piece);
    return result;
}

QStringList arrayOfCommaDelimitedStrings(const QString& text) {
    // Blanks inside an item go too: "a b, c" gives "ab" and "c". An empty text gives one empty
    // item.
    return split(QString(text).remove(u' '), QStringLiteral(","));
}

QString firstCharacter(const QString& text) {
    return prefixCharacters(text, 1);
}

QString character(const QString& text, qint64 position) {
    if (position < 0) return {};
    const auto edges = boundaries(text);
    // The last edge ends the text and starts no character, so valid positions stop one short of it
    // and position + 1 stays in range.
    if (position >= edges.size() - 1) return {};
    return text.mid(edges[position], edges[position + 1] - edges[position]);
}

QString deletingPrefix(const QString& text, const QString& prefix) {
    // A match in units may end inside a character: the prefix "e" is not cut from "e" plus a
    // combining accent, which would leave the accent alone.
    if (!text.startsWith(prefix) || !isCharacterBoundary(text, prefix.size())) return text;
    return text.mid(prefix.size());
}

QString deletingSuffix(const QString& text, const QString& suffix) {
    // endsWith() comes first, so the offset cannot be negative. The boundary test keeps a suffix
    // that is only a combining mark from being torn off its letter.
    if (!text.endsWith(suffix) || !isCharacterBoundary(text, text.size() - suffix.size()))
        return text;
    return text.left(text.size() - suffix.size());
}

std::optional<QString> slice(const QString& text, const QString& from, const QString& to) {
    const qsizetype start = text.indexOf(from);
    if (start < 0) return std::nullopt;
    // The search for the end starts after the opening text, so both markers may be equal: "a|b|c"
    // between "|" and "|" gives "b".
    const qsizetype begin = start + from.size();
    const qsizetype end = text.indexOf(to, begin);
    if (end < 0) return std::nullopt;
    return text.mid(begin, end - begin);
}

namespace {
QList<qsizetype> occurrences(const QString& text, const QString& target, qint64 limit) {
    QList<qsizetype> found;
    // An empty target matches without moving the search forward, so the loop below could not
    // advance.
    if (target.isEmpty()) return found;
    // Each search resumes after the whole match, so "aaa" holds "aa" once. A limit of 0 or less
    // finds nothing.
    for (qsizetype at = text.indexOf(target); at >= 0 && found.size() < limit;
         at = text.indexOf(target, at + target.size()))
        found << at;
    return found;
}
} // namespace

qint64 countOccurrences(const QString& text, const QString& target) {
    return occurrences(text, target, std::numeric_limits<qint64>::max()).size();
}

QString replacingOccurrences(const QString& text, const QString& target, const QString& replacement,
                             qint64 count) {
    const auto found = occurrences(text, target, count);
    QString result = text;
    // Replacing from the last match back keeps the earlier offsets right when the replacement
    // differs in length from the target.
    for (auto it = found.crbegin(); it != found.crend(); ++it)
        result.replace(*it, target.size(), replacement);
    return result;
}

QString deletingHyphens(const QString& text) {
    return QString(text).remove(u'-');
}

QString excludingCharactersInSet(const QString& text, const std::function<bool(char32_t)>& set) {
    QString result;
    // The set is asked about whole code points, not units or characters, so a combining mark can
    // be dropped while its letter stays.
    for (const char32_t c : text.toUcs4())
        if (!set(c)) result += QString::fromUcs4(&c, 1);
    return result;
}

QString numbersOnly(const QString& text) {
    // Signs and separators go as well: "-1.5" gives "15".
    return platform::Regex(QStringLiteral("[^0-9]")).replaceAll(text, {});
}

QString condensedWhiteSpace(const QString& text) {
    return platform::Regex(QStringLiteral("[\\s\n]+")).replaceAll(text, QStringLiteral(" "));
}

QString removingTrailingWhiteSpace(const QString& text) {
    return platform::Regex(QStringLiteral("\\s+$")).replaceAll(text, {});
}

TextRange fullRange(const QString& text) {
    return {0, text.size()};
}

bool atLeastVersion(const QString& text, const QString& version) {
    return platform::compareNumerically(text, version) >= 0;
}

bool asVersionIsAtLeast(const QString& text, const QString& version) {
    const QStringList a = split(text, QStringLiteral("."));
    const QStringList b = split(version, QStringLiteral("."));
    const qsizetype n = std::min(a.size(), b.size());
    // Equal shared components are enough, whatever follows in the longer version: "10.9" counts as
    // at least "10.9.3".
    if (a.mid(0, n).join(u'.') == b.mid(0, n).join(u'.')) return true;
    for (qsizetype i = 0; i < n; ++i) {
        const std::optional<qint64> x = integer(a[i]);
        const std::optional<qint64> y = integer(b[i]);
        // A pair in which either side is no whole number decides nothing, and the next pair is
        // tried.
        if (!x || !y) continue;
        if (*x > *y) return true;
        if (*x < *y) return false;
    }
    // Reached when the shared parts differ as text but no pair of numbers does, as with "1.a" and
    // "1.b".
    return false;
}

HourAndMinute hourAndMinute(const QString& text) {
    const QStringList letters = characters(text);
    if (letters.size() != 4) return {};
    const auto hour = integer(letters[0] + letters[1]);
    const auto minute = integer(letters[2] + letters[3]);
    // The result for unreadable digits equals that for "0000", so callers cannot tell the two
    // apart.
    if (!hour || !minute) return {};
    return {*hour, *minute};
}

std::optional<QDateTime> dateFromShortNZDateFormat(const QString& text) {
    return parseDate(text, {QStringLiteral("d/M/yy")});
}

void appendLineToURL(const QString& text, const QString& filePath) {
    // The line feed is joined on first, so text and line end go to append() in one call.
    append((text + u'\n').toUtf8(), QUrl::fromLocalFile(filePath));
}

void appendToURL(const QString& text, const QString& filePath) {
    append(text.toUtf8(), QUrl::fromLocalFile(filePath));
}

QString countText(qint64 count) {
    return QLocale().toString(count);
}

} // namespace basekit

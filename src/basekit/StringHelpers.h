#pragma once

#include "platform/text/TextFold.h"

#include <QDateTime>
#include <QFlags>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Text helpers. A "character" is a user-perceived character (an extended grapheme cluster):
// every count, position, first and last below is in characters unless it says UTF-16 units.
namespace basekit {

// --- Characters, case and folding ---

// The text split into its characters, in order.
QStringList characters(const QString& text);
qsizetype characterCount(const QString& text);
// The first n characters (all of them when there are fewer; none for n <= 0).
QString prefixCharacters(const QString& text, qsizetype n);
// True when the UTF-16 offset falls between two characters (0 and the length included).
bool isCharacterBoundary(const QString& text, qsizetype utf16Offset);

// Each letter upper-cased (title case) when the previous character that is not case-ignorable
// is not a cased letter, lower-cased otherwise: "LONG-TERM" gives "Long-Term", "O'BRIEN"
// gives "O'brien". One character may become two ("ß" gives "Ss").
QString capitalized(const QString& text);

using Folding = platform::TextFold::Option;
using FoldingOptions = platform::TextFold::Options;
// The text with letter case and/or diacritics removed, for comparisons that ignore them: the
// program's one fold, which the store's predicates use too.
QString folded(const QString& text, FoldingOptions options);

// --- Paths ---

// The PDF storage folder rule: the first "-"-separated group cut into folders of two
// characters ("9F3A0C7E-…" gives "9F/3A/0C/7E"), or every group as a folder when
// usingEntireString is true. A relative path without leading or trailing "/".
QString folderPathFromUUID(const QString& text, bool usingEntireString);
QString abbreviatingWithTilde(const QString& path);
QString expandingTilde(const QString& path);
// The last path component without its extension.
QString deletingPathExtension(const QString& path);
QString pathExtension(const QString& path);

// --- Shortening and words ---

// Drops whole words from the end until the words, joined by single spaces, fit in
// maximumCharacters; the text itself when not even the first word fits.
QString truncatedToWords(const QString& text, qint64 maximumCharacters);
// The first `length` characters followed by the indicator when the text has at least that many.
QString truncated(const QString& text, qint64 length, const QString& truncationIndicator);
QString firstWord(const QString& text);
QString lastWord(const QString& text);
// Each hyphenated word cut before its first "-"; a word ending at that "-" ends the text.
QString abbreviatedToHyphen(const QString& text);
QString initials(const QString& text);
QStringList arrayOfCommaDelimitedStrings(const QString& text);
QString firstCharacter(const QString& text);
QString character(const QString& text, qint64 position);

// --- Search and replace ---

QString deletingPrefix(const QString& text, const QString& prefix);
QString deletingSuffix(const QString& text, const QString& suffix);
// The text between the first `from` and the first `to` after it.
std::optional<QString> slice(const QString& text, const QString& from, const QString& to);
// Non-overlapping occurrences counted from the start; 0 for an empty target.
qint64 countOccurrences(const QString& text, const QString& target);
// Replaces the first `count` non-overlapping occurrences.
QString replacingOccurrences(const QString& text, const QString& target, const QString& replacement,
                             qint64 count);
QString deletingHyphens(const QString& text);
QString excludingCharactersInSet(const QString& text, const std::function<bool(char32_t)>& set);
QString numbersOnly(const QString& text);
// Every run of white space and line breaks becomes one space; nothing is trimmed.
QString condensedWhiteSpace(const QString& text);
QString removingTrailingWhiteSpace(const QString& text);

struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0; // UTF-16 units
    bool operator==(const TextRange&) const = default;
};
TextRange fullRange(const QString& text);

// --- Counts ---

// A count as the user reads it, grouped as the user's locale groups digits ("100,000" in
// en_US). Every count shown in a window or an alert goes through here; logs keep plain digits.
QString countText(qint64 count);

// --- Versions, times and dates ---

// Numeric string comparison (digit runs compared as numbers): 10.10 is at least 10.9.
bool atLeastVersion(const QString& text, const QString& version);
// Component-wise comparison over the components both versions have.
bool asVersionIsAtLeast(const QString& text, const QString& version);

struct HourAndMinute {
    qint64 hour = 0;
    qint64 minute = 0;
    bool operator==(const HourAndMinute&) const = default;
};
// "0930" gives (9, 30); anything that is not four readable characters gives (0, 0).
HourAndMinute hourAndMinute(const QString& text);
// "d/M/yy" in the local time zone, midnight of that day.
std::optional<QDateTime> dateFromShortNZDateFormat(const QString& text);

// --- Appending to files ---

// Appends the UTF-8 text and a line feed to the file, creating it when it cannot be opened.
// Throws FileError.
void appendLineToURL(const QString& text, const QString& filePath);
void appendToURL(const QString& text, const QString& filePath);

} // namespace basekit

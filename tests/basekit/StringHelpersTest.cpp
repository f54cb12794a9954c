/*
 * Checks the text, path, version, date and file-appending helpers of basekit against literal
 * expectations. Several tests walk a local table of inputs and expected outputs and stream the
 * input into the failure message, so that a broken row names itself. Truncation to words is
 * checked twice: by a table, and against a slow reference written here that drops one word at a
 * time and counts again. The appending test works on a real file in a temporary folder, and its
 * steps build on the bytes left by the earlier ones.
 */
#include "basekit/StringHelpers.h"
#include "basekit/FileError.h"

#include "TestEnvironment.h"
#include "TextFoldCases.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include "GTestQtPrinters.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace basekit;

namespace {
std::string s(const QString& text) {
    return text.toStdString();
}
// A family emoji joined by zero-width joiners and an e with a combining acute: two characters.
const QString family = QString::fromUtf8("👨‍👩‍👧");
// Two code points, e and U+0301, not the single U+00E9, so a helper that counted UTF-16 units
// would see 2 where the tests expect 1.
const QString eAcute = QString::fromUtf8("e\u0301");
} // namespace

TEST(StringHelpers, CountsAndCutsByCharacter) {
    EXPECT_EQ(characterCount(family + eAcute), 2);
    EXPECT_EQ(characters(family + eAcute), (QStringList{family, eAcute}));
    EXPECT_EQ(characterCount(""), 0);
    EXPECT_EQ(firstCharacter(family + "x"), family);
    EXPECT_EQ(firstCharacter(""), "");
    EXPECT_EQ(character(eAcute + family, 1), family);
    // An index past the end or below zero gives an empty string rather than an error.
    EXPECT_EQ(character("abc", 3), "");
    EXPECT_EQ(character("abc", -1), "");
    // The mark is not counted in the limit, and a text exactly as long as the limit gets it too:
    // three characters at limit 3 come back whole with the mark added. At limit 4 abc stays
    // unmarked.
    EXPECT_EQ(truncated("ab" + family, 3, "…"), "ab" + family + "…");
    EXPECT_EQ(truncated("abc", 4, "…"), "abc");
    // A hyphen starts a new initial just as a blank does, and the double blank before Zola adds no
    // empty one.
    EXPECT_EQ(initials("Jean-Paul " + eAcute + "mile  Zola"), "JP" + eAcute + "Z");
}

TEST(StringHelpers, CapitalisesAfterUncasedCharacters) {
    // A digit or hyphen lets the next letter be a capital, an apostrophe does not, and letters
    // later in a word are lowered. A leading ß grows to Ss, so the result can be longer than the
    // input.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"LONG-TERM", "Long-Term"},
        {"O'BRIEN", "O'brien"},
        {"hello world", "Hello World"},
        {"3RD", "3Rd"},
        {"straße", "Straße"},
        {"ßa", "Ssa"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(capitalized(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(StringHelpers, FoldsCaseAndDiacritics) {
    EXPECT_EQ(folded("Ébène", Folding::CaseInsensitive | Folding::DiacriticInsensitive), "ebene");
    EXPECT_EQ(folded("Ébène", Folding::DiacriticInsensitive), "Ebene");
    EXPECT_EQ(folded("Ébène", Folding::CaseInsensitive), "ébène");
    for (const testsupport::TextFoldCase& fold : testsupport::textFoldCases) {
        const QString text = QString::fromUtf8(fold.text);
        const QString term = QString::fromUtf8(fold.term);
        // Text and term are folded with the same options, so a plain contains() gives the answer.
        // The single flags are wrapped in FoldingOptions because the elements of the braced list
        // must share one type with the combined pair.
        for (const auto& [options, expected] :
             {std::pair{FoldingOptions(Folding::CaseInsensitive), fold.c},
              std::pair{FoldingOptions(Folding::DiacriticInsensitive), fold.d},
              std::pair{Folding::CaseInsensitive | Folding::DiacriticInsensitive, fold.cd}})
            EXPECT_EQ(folded(text, options).contains(folded(term, options)), expected)
                << fold.term << " in " << fold.text << " with options " << options.toInt();
    }
}

TEST(StringHelpers, StorageFolderRule) {
    // Without the entire flag the part before the first hyphen is cut into pairs, an odd last
    // character standing alone: 9F3A0C7 gives 9F/3A/0C/7. With it each hyphen becomes a slash, so
    // two in a row leave an empty part. The literals after \x81 are split because a hex escape
    // would swallow the following a, b and c as further digits.
    const struct {
        const char* in;
        bool entire;
        const char* out;
    } cases[] = {
        {"9F3A0C7E-1111-2222-3333-444455556666", false, "9F/3A/0C/7E"},
        {"9F3A0C7-1111", false, "9F/3A/0C/7"},
        {"ABCDEF", false, "AB/CD/EF"},
        {"", false, ""},
        {"-AB", false, ""},
        // Not plain ASCII: whole characters, a combining accent or CR LF counting as one.
        {"e\xCC\x81"
         "abc",
         false,
         "e\xCC\x81"
         "a/bc"},
        {"a\r\nbc", false, "a\r\n/bc"},
        {"9F3A0C7E-1111-2222-3333-444455556666", true, "9F3A0C7E/1111/2222/3333/444455556666"},
        {"a--b", true, "a//b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folderPathFromUUID(c.in, c.entire), c.out) << c.in;
}

TEST(StringHelpers, Paths) {
    const QString home = testsupport::homeFolder();
    EXPECT_EQ(abbreviatingWithTilde(home + "/Documents/x.pdf"), "~/Documents/x.pdf");
    EXPECT_EQ(abbreviatingWithTilde(home), "~");
    // Sharing the leading text of the home path is not enough; the match must end at a slash or at
    // the end of the path.
    EXPECT_EQ(abbreviatingWithTilde(home + "other"), home + "other");
    EXPECT_EQ(expandingTilde("~/PDFs"), home + "/PDFs");
    EXPECT_EQ(expandingTilde("~"), home);
    // A name after the tilde selects that user's home, so this line relies on root living in
    // /root.
    EXPECT_EQ(expandingTilde("~root/x"), "/root/x");
    EXPECT_EQ(expandingTilde("a/~"), "a/~");
    // The folders are dropped along with the last extension; an earlier dot in the name stays.
    EXPECT_EQ(deletingPathExtension("/tmp/papers/paper.v2.pdf"), "paper.v2");
    EXPECT_EQ(deletingPathExtension("/tmp/papers/"), "papers");
    EXPECT_EQ(pathExtension("/tmp/paper.PDF"), "PDF");
    EXPECT_EQ(pathExtension("/tmp.d/paper"), "");
}

TEST(StringHelpers, TruncatesToWords) {
    // Tabs and other blanks come out as plain spaces, even when no word is dropped, while a
    // newline does not separate words. If not even the first word fits, the text comes back whole,
    // as for limit 3. A leading blank makes an empty first word, which does fit, so " alpha" at 3
    // gives an empty text.
    const struct {
        QString in;
        qint64 limit;
        QString out;
    } cases[] = {
        {"alpha beta gamma", 10, "alpha beta"},
        {"alpha beta gamma", 3, "alpha beta gamma"},
        {"alpha\tbeta", 10, "alpha beta"},
        {"alpha  beta gamma", 11, "alpha  beta"},
        {"alpha\nbeta gamma", 10, "alpha\nbeta"},
        {" alpha", 3, ""},
        {"alpha", -1, "alpha"},
        {QString::fromUtf8("a\u00A0b c"), 3, "a b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(truncatedToWords(c.in, c.limit), c.out) << s(c.in) << " " << c.limit;
}

namespace {
// The plain rule: drop the last word, join the rest by single spaces and count again.
QString truncatedWordByWord(const QString& text, qint64 maximumCharacters) {
    // Starting with one empty word keeps last() valid and makes n blanks yield n + 1 words. Empty
    // words are kept, so a double blank survives the join.
    QStringList words{QString()};
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\t' || QChar::category(c) == QChar::Separator_Space)
            words << QString();
        else
            words.last() += QString::fromUcs4(&c, 1);
    }
    for (; !words.isEmpty(); words.removeLast())
        if (characterCount(words.join(u' ')) <= maximumCharacters) return words.join(u' ');
    return text;
}
} // namespace

TEST(StringHelpers, TruncatesToWordsAsIfCountingEachShorterText) {
    // Characters that join across the blank between two words or within one: a word that starts
    // with a combining mark or a joiner, a prefix mark ending a word, flags, Hangul, CR LF.
    const QString texts[] = {
        QString::fromUtf8("a \u0301b c\u0301 d"),
        QString::fromUtf8("x\u200D y \u200Dz w"),
        QString::fromUtf8("\u0600 \u0600x y\u0600 z"),
        QString::fromUtf8("🇳🇿 🇳🇿🇦🇺 🇦 🇺 q"),
        QString::fromUtf8("\u1100 \u1161\u11A8 \u1100\u1161 k"),
        QString::fromUtf8("r\r \nn a\r\nb c"),
        family + " " + family + "\t" + eAcute + " " + family,
        QString::fromUtf8("  lead\u00A0\u2003 trail  "),
        QString("a ") + QChar(0xD800) + " b" + QChar(0xDC00) + " c", // lone surrogate halves
        "",
    };
    // The limits run from -1, which nothing fits, to one above the full count, which everything
    // fits.
    for (const QString& text : texts)
        for (qint64 limit = -1; limit <= characterCount(text) + 1; ++limit)
            EXPECT_EQ(truncatedToWords(text, limit), truncatedWordByWord(text, limit))
                << s(text) << " " << limit;
}

TEST(StringHelpers, Words) {
    EXPECT_EQ(firstWord("one two"), "one");
    EXPECT_EQ(firstWord(" one"), "");
    EXPECT_EQ(firstWord("one"), "one");
    EXPECT_EQ(lastWord("one two"), "two");
    EXPECT_EQ(lastWord("one "), "");
    // A hyphen inside a word drops only the rest of that word. One followed by a blank drops
    // everything after it, and a blank before it stays.
    EXPECT_EQ(abbreviatedToHyphen("Smith-Jones and Lee"), "Smith and Lee");
    EXPECT_EQ(abbreviatedToHyphen("Title - Subtitle here"), "Title ");
    EXPECT_EQ(abbreviatedToHyphen("Anti- drugs"), "Anti");
    // Blanks go from inside the items too, and empty items are kept, so even an empty text gives a
    // list of one.
    EXPECT_EQ(arrayOfCommaDelimitedStrings("a b, c,,"), (QStringList{"ab", "c", "", ""}));
    EXPECT_EQ(arrayOfCommaDelimitedStrings(""), QStringList{""});
}

TEST(StringHelpers, PrefixSuffixAndSlice) {
    EXPECT_EQ(deletingPrefix("prefix-rest", "prefix-"), "rest");
    EXPECT_EQ(deletingPrefix("rest", "x"), "rest");
    EXPECT_EQ(deletingPrefix(eAcute + "x", "e"), eAcute + "x"); // never splits a character
    EXPECT_EQ(deletingSuffix("name.pdf", ".pdf"), "name");
    EXPECT_EQ(deletingSuffix("name.pdf", ".PDF"), "name.pdf");
    EXPECT_EQ(slice("a<b>c<d>", "<", ">"), "b");
    EXPECT_EQ(slice("a>b<c", "<", ">"), std::nullopt);
    EXPECT_EQ(slice("abc", "x", "c"), std::nullopt);
}

TEST(StringHelpers, CountsAndReplacesOccurrences) {
    EXPECT_EQ(countOccurrences("aaa", "aa"), 1);
    EXPECT_EQ(countOccurrences("abcabc", "bc"), 2);
    EXPECT_EQ(countOccurrences("abc", ""), 0);
    EXPECT_EQ(replacingOccurrences("a-b-c-d", "-", "+", 2), "a+b+c-d");
    EXPECT_EQ(replacingOccurrences("a-b", "-", "+", 0), "a-b");
    EXPECT_EQ(replacingOccurrences("a-b-c", "-", "--", 9), "a--b--c");
    // Text just inserted is not searched again: one replacement turns the first a into aa and
    // leaves the second alone.
    EXPECT_EQ(replacingOccurrences("aa", "a", "aa", 1), "aaa");
}

TEST(StringHelpers, CleanUps) {
    EXPECT_EQ(deletingHyphens("a-b--c"), "abc");
    // The range check comes first because isdigit is defined only for unsigned char values and
    // EOF, and the emoji's code points lie far above them.
    EXPECT_EQ(excludingCharactersInSet("a1b2" + family,
                                       [](char32_t c) { return c < 0x80 && isdigit(int(c)); }),
              "ab" + family);
    EXPECT_EQ(numbersOnly("(09) 123-4567 ٣"), "091234567");
    EXPECT_EQ(condensedWhiteSpace("  a \t\n b  "), " a b ");
    EXPECT_EQ(removingTrailingWhiteSpace("a b \t\n\n"), "a b");
    // The range is measured in UTF-16 units, not characters: three emoji of two units each and two
    // joiners make 8.
    EXPECT_EQ(fullRange(family), (TextRange{0, 8}));
}

TEST(StringHelpers, Versions) {
    const struct {
        const char* a;
        const char* b;
        // The two comparisons are not interchangeable: 1.2 against 1.2.3 fails here and passes in
        // the other, while 1.02 against 1.2 does the reverse.
        bool numeric;    // atLeastVersion
        bool components; // asVersionIsAtLeast
    } cases[] = {
        {"2.10", "2.9", true, true},     {"2.9", "2.10", false, false},
        {"1.2", "1.2.3", false, true},   {"1.2.3", "1.2", true, true},
        {"1.02", "1.2", true, false},    {"", "", true, true},
        {"2", "2.0", false, true},       {"10.10", "10.9", true, true},
        {"3.x.1", "3.y.0", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(atLeastVersion(c.a, c.b), c.numeric) << c.a << " vs " << c.b;
        EXPECT_EQ(asVersionIsAtLeast(c.a, c.b), c.components) << c.a << " vs " << c.b;
    }
    // Components are signed integers, not texts of digits.
    EXPECT_TRUE(asVersionIsAtLeast("1.+3", "1.2"));
    EXPECT_FALSE(asVersionIsAtLeast("1.-1", "1.0"));
    EXPECT_FALSE(asVersionIsAtLeast("1.2", "1.+2"));
}

TEST(StringHelpers, HourAndMinute) {
    EXPECT_EQ(hourAndMinute("0930"), (HourAndMinute{9, 30}));
    // The halves are not checked against the clock. A sign takes one of the four places, so -130
    // splits into -1 and 30; a wrong length or a letter gives the default value.
    EXPECT_EQ(hourAndMinute("2599"), (HourAndMinute{25, 99}));
    EXPECT_EQ(hourAndMinute("-130"), (HourAndMinute{-1, 30}));
    EXPECT_EQ(hourAndMinute("930"), HourAndMinute{});
    EXPECT_EQ(hourAndMinute("12ab"), HourAndMinute{});
}

TEST(StringHelpers, ShortNZDate) {
    const auto date = dateFromShortNZDateFormat("7/3/21");
    ASSERT_TRUE(date);
    // The day comes first, the year 21 means 2021, and the result is midnight in local time.
    EXPECT_EQ(date->toLocalTime(), QDateTime(QDate(2021, 3, 7), QTime(0, 0)));
    EXPECT_FALSE(dateFromShortNZDateFormat("7/3/21 extra"));
    EXPECT_FALSE(dateFromShortNZDateFormat("March 7"));
    EXPECT_FALSE(dateFromShortNZDateFormat(""));
}

TEST(StringHelpers, AppendsToFiles) {
    QTemporaryDir folder;
    const QString path = folder.filePath("log.txt");
    appendLineToURL("first", path);
    // No line end is added here, so the empty line appended next only finishes this one.
    appendToURL(QString::fromUtf8("second é"), path);
    appendLineToURL("", path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("first\nsecond \xc3\xa9\n"));
    EXPECT_THROW(appendToURL("x", folder.filePath("missing/folder/file")), FileError);
    // A file that cannot be written keeps its content rather than being replaced.
    if (geteuid() != 0) {
        // QFile refuses to open a file that is already open, so it must be closed before the
        // second read.
        file.close();
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
        EXPECT_THROW(appendToURL("lost?", path), FileError);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("first\nsecond \xc3\xa9\n"));
    }
    EXPECT_THROW(appendToURL("x", folder.path()), FileError);
}

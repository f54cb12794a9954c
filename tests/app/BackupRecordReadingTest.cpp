/*
 * Checks that the shortcut ways of reading a backup give what the full parse gives. Record texts
 * are read straight from their bytes, through the parser, and inside two layouts of a whole
 * document; a thrown ExchangeError is turned into its message, so refusals are compared like
 * results. Further tests hold decoded texts and URLs against expected values, look at the form a
 * text is kept in, and overwrite the source bytes after reading. The tests share small builders of
 * records and documents but no state, so their order does not matter.
 */
#include "app/exchange/ExchangeError.h"
#include "app/exchange/ExchangeValues.h"
#include "app/exchange/LibraryBackupReader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

namespace {

// What a reading gives: the records, or the fault's message.
using Outcome = std::variant<QList<app::PaperBackup>, QString>;

// Gives the fault's message, or the compact JSON of the records joined without a separator, so
// that a failed comparison prints as readable text.
std::string spelled(const Outcome& outcome) {
    if (const QString* fault = std::get_if<QString>(&outcome)) return fault->toStdString();
    QByteArray text;
    for (const app::PaperBackup& paper : std::get<QList<app::PaperBackup>>(outcome))
        text += QJsonDocument(paper.toJson()).toJson(QJsonDocument::Compact);
    return text.toStdString();
}

// Catches just ExchangeError: another kind of exception passes through and fails the test instead
// of being compared like an ordinary refusal.
template <class Read> Outcome outcome(Read read) {
    try {
        return read();
    } catch (const app::ExchangeError& error) {
        return error.message();
    }
}

// A document of the one record, laid out so that the records are read one by one, or so that
// the whole document goes to the parser (an escaped key the record scan does not take). Both are
// as long, so that a fault's byte offset is the same.
QByteArray document(const QByteArray& record, bool byRecord) {
    return QByteArray("{\"date\": \"2024-01-01T00:00:00Z\", ") +
           (byRecord ? "\"papers\"     " : "\"pap\\u0065rs\"") + ": [" + record +
           "], \"version\": 1}";
}

constexpr const char* required = R"("read": false, "tags": [], "pdfs": [])";

// Puts the given members before the required keys. The comma is added without a check, so members
// must not be empty, and a member that repeats a required key makes a duplicate.
QByteArray with(const QByteArray& members) {
    return "{" + members + ", " + required + "}";
}

struct Case {
    const char* what;
    QByteArray record;
    bool direct; // read straight from the bytes, not by the parser
};

// The direct reading of a record's bytes and the parser's reading of the same record must agree
// on everything the direct one takes; whatever it leaves, the parser reads or refuses as always.
TEST(BackupRecordReading, TheDirectReadingAgreesWithTheParser) {
    // A false in the last column says just that the direct reading must give nothing, not that the
    // record is bad: one with an escaped key is well-formed JSON. What the parser makes of it is
    // checked below by comparing two layouts.
    const QList<Case> cases = {
        {"the required keys alone", with(R"("x": 0)"), true},
        {"escapes", with(R"("title": "a\"b\\c\/d\b\f\n\r\t", "journal": "\/")"), true},
        {"unicode escapes and a pair", with(R"("title": "\u00e9\u4E2D\ud83d\uDE00\u0000x")"), true},
        {"a lone surrogate kept", with(R"("title": "a\uD800b", "authors": "\uDC00")"), true},
        {"a lone surrogate in a URL", with(R"("url": "https://example.org/\uD800")"), false},
        {"raw UTF-8 of every length", with("\"title\": \"\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\""),
         true},
        {"noncharacters", with("\"title\": \"\xEF\xBF\xBF\xEF\xB7\x90\xF4\x8F\xBF\xBF\""), true},
        {"a byte order mark first", with("\"title\": \"\xEF\xBB\xBF\x61\""), false},
        {"a byte order mark within", with("\"title\": \"a\xEF\xBB\xBF\""), true},
        {"an overlong form", with("\"title\": \"\xC0\xAF\""), false},
        {"an encoded surrogate", with("\"title\": \"\xED\xA0\x80\""), false},
        {"past U+10FFFF", with("\"title\": \"\xF4\x90\x80\x80\""), false},
        {"a cut sequence", with("\"title\": \"\xE4\xB8\""), false},
        {"a lone continuation byte", with("\"title\": \"\x80\""), false},
        {"a raw control byte", with("\"title\": \"a\tb\x01\""), false},
        {"an unknown escape", with(R"("title": "\x\q")"), false},
        {"a short unicode escape", with(R"("title": "\u00G0")"), false},
        {"whitespace everywhere",
         " \r\n\t{ \"read\" \t: true ,\n\"tags\" : [ \"a\" , \"b\" ] ,\r\"pdfs\":[ ] ,"
         "\"supplementaryData\" : { \"priorityRead\" : true , \"rating\" : -7 , "
         "\"openAccess\":false } } \n",
         true},
        {"every field",
         R"({"authors": "Smith J", "dateAdded": "2024-03-05T10:20:30Z", "journal": "J",
             "pdfURL": "https:\/\/example.org\/pdf\/x.pdf?a=1&b=%20", "read": true,
             "publicationDate": "2021-06-01T00:00:00+05:30", "title": "T", "url": "https://x.org/a/b",
             "tags": ["Zeta", "Alpha"], "supplementaryData": {"abstract": "A", "doi": "10.1/x",
             "keywords": "k", "lastOpened": "2024-04-01T08:00:00-01:00", "notes": "n",
             "pmcID": "PMC1", "priorityRead": true, "pubMedID": "4", "rating": 32767,
             "openAccess": true, "readDate": "2024-04-02T09:30:00Z"},
             "pdfs": [{"uuid": "1234abcd-0000-4000-8000-00000000000A", "active": true,
             "dateAdded": "2024-01-01T00:00:00Z", "label": "main"}, {"active": false}]})",
         true},
        {"long texts in Latin-1 and beyond",
         with("\"supplementaryData\": {\"priorityRead\": false, \"openAccess\": false, "
              "\"rating\": 0, \"abstract\": \"caf\xC3\xA9 \\u00e9\\n\\\"q\\\" \\u00ff\", "
              "\"notes\": \"\xCE\xB2 \\u0100 \\uD800\"}"),
         true},
        {"nulls for the optional keys",
         with(R"("title": null, "url": null, "dateAdded": null, "supplementaryData": null)"), true},
        {"null for a required key", R"({"read": null, "tags": [], "pdfs": []})", false},
        {"a required key missing", R"({"tags": [], "pdfs": []})", false},
        {"a duplicate key", R"({"read": true, "read": false, "tags": [], "pdfs": []})", false},
        {"a duplicate title", with(R"("title": "a", "title": "b")"), false},
        {"a duplicate unknown key", with(R"("x": 1, "x": [2])"), true},
        {"unknown keys with nested values",
         with(R"("extra": {"a": [1, {"b": null, "c": [true, false, -12]}], "d": "\u0041"}, "": 0)"),
         true},
        {"deep nesting", with(QByteArray("\"deep\": ") + QByteArray(40, '[') + QByteArray(40, ']')),
         false},
        {"an escaped key", with(R"("ti\u0074le": "x")"), false},
        {"a key in UTF-8", with("\"t\xC3\xADtle\": \"x\""), false},
        {"read as 1", R"({"read": 1, "tags": [], "pdfs": []})", false},
        {"read as a string", R"({"read": "true", "tags": [], "pdfs": []})", false},
        {"a misspelt literal", R"({"read": tru, "tags": [], "pdfs": []})", false},
        {"a literal run on", R"({"read": falsey, "tags": [], "pdfs": []})", false},
        {"a tag that is no string", R"({"read": false, "tags": ["a", 3], "pdfs": []})", false},
        {"a record that is no object", R"(["read", false])", false},
        {"a trailing comma", R"({"read": false, "tags": [], "pdfs": [],})", false},
        {"a trailing comma in an array", R"({"read": false, "tags": ["a",], "pdfs": []})", false},
        {"a bad date", with(R"("dateAdded": "2024-01-01")"), false},
        {"a date and a UUID spelt with escapes",
         R"({"read": false, "tags": [], "dateAdded": "2024\u002D01-01T00:00:00Z", "pdfs":
             [{"uuid": "1234abcd\u002D0000-4000-8000-00000000000a", "active": true}]})",
         true},
        {"a date ending beyond ASCII", with("\"dateAdded\": \"2024-01-01T00:00:00\xC3\xA9\""),
         false},
        {"a bad UUID", with(R"("pdfs": [{"uuid": "../x", "active": true}])"), false},
        {"an empty URL", with(R"("url": "")"), false},
        {"fifteen digits", with(R"("n": -999999999999999)"), true},
        {"sixteen digits", with(R"("n": 1000000000000000)"), false},
        {"a huge integer", with(R"("n": 100000000000000000000000)"), false},
        {"a huge exponent", with(R"("n": 1e400)"), false},
        {"a lone minus", with(R"("n": -)"), false},
        {"a leading zero", with(R"("n": 01)"), false},
        {"a leading plus", with(R"("n": +1)"), false},
    };
    QList<Case> ratings;
    for (const char* rating : {"0", "3", "-32768", "32767"})
        ratings.append({rating,
                        with(QByteArray(R"("supplementaryData": {"priorityRead": false, )") +
                             R"("openAccess": false, "rating": )" + rating + "}"),
                        true});
    // Fractions, exponents and negative zero are left to the parser even where the value is a
    // whole number, as 1e2 is 100. The out-of-range integers here would look valid if cut to 16
    // bits before being checked: 65535 becomes -1, 65536 becomes 0 and -32769 becomes 32767.
    for (const char* rating :
         {"1e2", "2.0", "-0", "-0.0", "2.5", "1E+1", "65535", "65536", "-32769", "1e400", "-1e400",
          "1e-400", "99999999999999999999", "0.0000001e7"})
        ratings.append({rating,
                        with(QByteArray(R"("supplementaryData": {"priorityRead": false, )") +
                             R"("openAccess": false, "rating": )" + rating + "}"),
                        false});

    // Long texts and runs of spaces are passed over several bytes at a time: a byte that is not
    // plain ASCII is found wherever it lies in them, and a space run ends where it ends.
    QList<Case> placed;
    // Moves the odd text through 16 plain bytes, so that it is met at each offset from 0 to 16: at
    // 5 there are five a, the odd text, eleven b, then five spaces before the next key. JSON
    // forbids raw bytes below 0x20 inside a string but allows 0x7F, hence the different
    // expectations for \x1F and \x7F.
    for (qsizetype at = 0; at < 17; ++at)
        for (const auto& [odd, direct] :
             {std::pair{"\x01", false}, std::pair{"\x1F", false}, std::pair{"\x7F", true},
              std::pair{"\xC3\xA9", true}, std::pair{"\\n", true}, std::pair{"\\\"", true}})
            placed.append(
                {"an odd byte placed",
                 with("\"title\": \"" + QByteArray(at, 'a') + odd + QByteArray(16 - at, 'b') +
                      "\"," + QByteArray(at, ' ') + "\"journal\": \"j\""),
                 direct});

    for (const Case& c : cases + ratings + placed) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.record.toStdString());
        // Empty when the direct reading leaves the record. The next check also catches a record
        // wrongly left, which would otherwise still give the right result by way of the parser.
        const std::optional<app::PaperBackup> direct = app::readPaperRecordDirectly(c.record);
        EXPECT_EQ(direct.has_value(), c.direct);
        const Outcome parsed =
            outcome([&] { return QList<app::PaperBackup>{app::readPaperRecord(c.record, 0)}; });
        if (direct) {
            // The spelled forms come first because they print well; comparing the values then also
            // catches a difference that the JSON does not show. If the parser refuses what the
            // direct reading took, the second check fails whatever the texts say, because the
            // variants hold different types.
            EXPECT_EQ(spelled(parsed), spelled(QList{*direct}));
            EXPECT_EQ(parsed, Outcome(QList{*direct}));
        }
        // The whole document, read record by record and as one, gives the same records or names
        // the same fault.
        const Outcome byRecord =
            outcome([&] { return app::readLibraryBackup(document(c.record, true)).papers; });
        // The escaped key sends the same record through the parser as part of one whole document.
        // The record starts at the same byte as in the other layout, so even messages about broken
        // JSON must match exactly.
        const Outcome whole =
            outcome([&] { return app::readLibraryBackup(document(c.record, false)).papers; });
        EXPECT_EQ(spelled(byRecord), spelled(whole));
        EXPECT_EQ(byRecord, whole);
        // Compared only where the record was taken. For a refused one the messages can differ,
        // because a byte offset in the record alone is not its offset in the document.
        if (direct) {
            EXPECT_EQ(byRecord, parsed);
        }
    }
}

// The decoded texts, spelled out, so that both readings cannot agree on a wrong one.
TEST(BackupRecordReading, TextsComeOutAsWritten) {
    const std::optional<app::PaperBackup> paper = app::readPaperRecordDirectly(
        with("\"title\": \"\\u00e9\\ud83d\\ude00\\u0000\\/\\\"\xC3\xA9\xF0\x9F\x98\x80\", "
             "\"authors\": \"\\uD800\""));
    ASSERT_TRUE(paper);
    EXPECT_EQ(*paper->title, QStringView(u"\u00e9\U0001F600").toString() + QChar(0) +
                                 QStringView(u"/\"\u00e9\U0001F600").toString());
    EXPECT_EQ(*paper->authors, QString(QChar(0xD800)));
}

// A long text whose every character fits Latin-1 comes out as bytes, any other as a QString;
// both spell the text the record holds.
TEST(BackupRecordReading, TextsAreBytesWhenTheyFitLatin1) {
    struct Case {
        const char* json;
        QStringView text;
        bool bytes;
    };
    const QList<Case> cases = {
        {"plain", u"plain", true},
        {"", u"", true},
        {"caf\xC3\xA9 \\u00E9\\t\\/\\\\ \\u00ff", u"café é\t/\\ \u00ff", true},
        {"\xCE\xB2", u"\u03b2", false},
        {"a \\u0100", u"a \u0100", false},
        {"\xF0\x9F\x98\x80", u"\U0001F600", false},
        {"\\uD800", u"\xD800", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // The notes sit in supplementaryData, whose three required keys must be there too, or the
        // direct reading would give nothing.
        const std::optional<app::PaperBackup> paper = app::readPaperRecordDirectly(with(
            QByteArray(R"("supplementaryData": {"priorityRead": false, "openAccess": false, )") +
            R"("rating": 0, "notes": ")" + c.json + "\"}"));
        ASSERT_TRUE(paper && paper->supplementaryData && paper->supplementaryData->notes);
        const app::BackupText& notes = *paper->supplementaryData->notes;
        EXPECT_EQ(notes.value(), c.text);
        EXPECT_EQ(notes.compact() != nullptr, c.bytes);
        EXPECT_EQ(notes, app::BackupText(c.text.toString())); // equal by text, whatever the form
    }
}

// Texts may be held where they lie in the document's bytes: they must stay as read when the
// caller then changes or frees those bytes, whether it owns them or only lent them (raw data).
TEST(BackupRecordReading, TextsStayAsReadWhenTheDocumentChanges) {
    const QByteArray record = with(R"("title": "A plain title", "url": "https://example.org/a/b", )"
                                   R"("authors": "Esc\u0061ped", )"
                                   "\"journal\": \"caf\xC3\xA9\"");
    for (const bool lent : {false, true}) {
        SCOPED_TRACE(lent ? "raw data" : "owned bytes");
        std::string storage = document(record, true).toStdString();
        QByteArray bytes = lent ? QByteArray::fromRawData(storage.data(), qsizetype(storage.size()))
                                : QByteArray(storage.data(), qsizetype(storage.size()));
        const QList<app::PaperBackup> papers = app::readLibraryBackup(bytes).papers;
        // Array and storage are both overwritten because neither write reaches the other's bytes:
        // the owned array is a copy of storage, and one made from raw data copies before it is
        // written to, leaving storage as it was. A text still pointing into either would now read
        // as a row of x.
        bytes.fill('x');
        std::fill(storage.begin(), storage.end(), 'x');
        bytes.clear();
        ASSERT_EQ(papers.size(), 1);
        const app::PaperBackup& paper = papers[0];
        ASSERT_TRUE(paper.title && paper.url && paper.authors && paper.journal);
        EXPECT_TRUE(paper.title->compact());
        EXPECT_EQ(paper.title->value(), u"A plain title");
        EXPECT_EQ(paper.url->value(), QUrl(QStringLiteral("https://example.org/a/b")));
        EXPECT_EQ(paper.authors->value(), u"Escaped");
        EXPECT_EQ(paper.journal->value(), u"café");
    }
}

// A URL of the common shape is taken as its own encoded form without a QUrl; that must be what
// parsing it gives: taken or refused alike, and the same bytes held. `plain` says which texts
// skip the parse, so that a shortcut that takes nothing cannot pass.
TEST(BackupRecordReading, URLsOfTheCommonShapeHoldWhatParsingGives) {
    struct Case {
        QByteArray text;
        bool plain;
    };
    const QByteArray label63(63, 'a');
    // Three labels of 63, three dots and 61 letters make 253 characters, the longest host name DNS
    // allows, as 63 is the longest label. The table adds one letter to each to step over the
    // limit.
    const QByteArray host253 = label63 + '.' + label63 + '.' + label63 + '.' + QByteArray(61, 'b');
    const QList<Case> cases = {
        {"https://doi.org/10.5163/37650702", true},
        {"http://example.org", true},
        {"http://h?", true},
        {"http://h#", true},
        {"http://h:0/", true},
        {"http://h:65535/a", true},
        {"https://a-b.a--b.x9/a/../b/./c//d", true},
        {"http://h/p:@!$&'()*+,;=-._~?q=1&r=a+b;/?#f?g/:@", true},
        {"http://" + label63 + ".org/", true},
        {"http://" + host253, true},
        {"http://" + host253 + "b", false},
        {"http://" + label63 + "a.org/", false},
        {"HTTP://h/", false},
        {"Http://h/", false},
        {"http://Example.org/", false},
        {"ftp://h/", false},
        {"mailto:a@h", false},
        {"http:h", false},
        {"http:/h", false},
        {"http://", false},
        {"http:///a", false},
        {"http://1.2.3.4/", false},
        {"http://127.1/", false},
        {"http://0x7f.1/", false},
        {"http://2130706433/", false},
        {"http://a.1/", false},
        {"http://a.0x1/", false},
        {"http://[::1]/", false},
        {"http://[::1/", false},
        {"http://h:65536/", false},
        {"http://h:080/", false},
        {"http://h:00/", false},
        {"http://h:/", false},
        {"http://h:8a/", false},
        {"http://xn--nxasmq6b.com/", false},
        {"http://xn--abc/", false},
        {"http://ab--cd/", false},
        {"http://a..b/", false},
        {"http://.a/", false},
        {"http://a./", false},
        {"http://-a/", false},
        {"http://a-/", false},
        {"http://h_x/", false},
        {"http://u@h/", false},
        {"http://u:p@h/", false},
        {"http://h/a[b]", false},
        {"http://h/{}", false},
        {"http://h/|", false},
        {"http://h/a\\b", false},
        {"http://h/^", false},
        {"http://h/`", false},
        {"http://h/<>", false},
        {"http://h/\"", false},
        {"http://h/a b", false},
        {"http://h/a#b#c", false},
        {"http://h/%41", false},
        {"http://h/%zz", false},
        {"http://h/\xC3\xA9", false},
        {"http://\xC3\xA9.com/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(app::isPlainEncodedURL(c.text), c.plain);
        const std::optional<QUrl> parsed = app::exchangeURL(QString::fromUtf8(c.text));
        if (c.plain) {
            ASSERT_TRUE(parsed);
        }
        const QJsonObject record{{"url", QString::fromUtf8(c.text)},
                                 {"read", false},
                                 {"tags", QJsonArray()},
                                 {"pdfs", QJsonArray()}};
        const std::optional<app::PaperBackup> paper =
            app::readPaperRecordDirectly(QJsonDocument(record).toJson(QJsonDocument::Compact));
        // Taken and refused must go together. It is an assertion because the lines below
        // dereference both: once it holds, a paper that is present means that parsed is present
        // too.
        ASSERT_EQ(paper.has_value(), parsed.has_value());
        if (!paper) continue;
        const platform::CompactText* held = paper->url->compact();
        ASSERT_TRUE(held);
        // Compared in encoded form, down to the byte. This also covers the URLs that are not plain
        // but are accepted, which must be held in QUrl's own encoding and not as the record
        // spelled them.
        EXPECT_EQ(held->toString().toStdString(), parsed->toEncoded().toStdString());
    }
}

} // namespace

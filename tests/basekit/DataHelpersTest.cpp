/*
 * Covers reading through a cache, appending to files, byte chunks, JSON, rounding, number texts,
 * attributed joins and UUID texts. A cached read tries the cache first unless told to refresh,
 * then goes through the sources in order until one gives content, and may store the result in the
 * cache file. When nothing is usable it returns an empty optional, whereas a failed append throws
 * FileError. The file tests share a fixture with a temporary folder and small helpers for paths,
 * URLs and bytes.
 */
#include "basekit/DataHelpers.h"
#include "basekit/AttributedString.h"
#include "basekit/FileError.h"

#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace basekit;

namespace {

// GoogleTest makes a new fixture for each test, so the folder starts out empty and is deleted
// together with the fixture.
class DataHelpersTest : public testing::Test {
protected:
    QString path(const QString& relative) const { return folder.filePath(relative); }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(path(relative)); }
    void write(const QString& relative, const QByteArray& bytes) const {
        QFile file(path(relative));
        // A failed ASSERT leaves this helper but not the calling test, and it compiles only in a
        // function returning void.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read(const QString& relative) const {
        QFile file(path(relative));
        // The placeholder tells a file that cannot be opened from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir folder;
};

} // namespace

TEST_F(DataHelpersTest, CachedReadPrefersTheCacheUnlessRefreshing) {
    write("cache", "cached");
    write("empty", "");
    write("source", "fresh");
    EXPECT_EQ(contents(url("cache"), {url("source")}, false), "cached");
    EXPECT_EQ(read("cache"), "cached");

    // Refreshing ignores the "cached" text, skips the missing and the empty source, and overwrites
    // the cache with what the third one gives.
    EXPECT_EQ(contents(url("cache"), {url("missing"), url("empty"), url("source")}, true), "fresh");
    EXPECT_EQ(read("cache"), "fresh");

    // An empty cache file is skipped for reading and, since it exists, left as it is.
    write("cache", "");
    EXPECT_EQ(contents(url("cache"), {url("source")}, false), "fresh");
    EXPECT_EQ(read("cache"), "");

    // Unlike the empty cache file above, one that does not exist yet is created.
    EXPECT_EQ(contents(url("new-cache"), {url("source")}, false), "fresh");
    EXPECT_EQ(read("new-cache"), "fresh");
    EXPECT_EQ(contents(std::nullopt, {url("missing"), url("empty")}, false), std::nullopt);
}

TEST_F(DataHelpersTest, CachedReadFetchesRemoteSources) {
    testsupport::TestHttpServer server;
    server.setReply("/data.json", {200, {}, "{\"a\":1}"});
    server.setReply("/gone", {404, {}, "not here"});
    const QUrl gone = server.url("/gone");
    const QUrl good = server.url("/data.json");
    // The 404 reply has a body, but it must not pass for content: the read moves on to the next
    // source.
    EXPECT_EQ(contents(url("cache"), {gone, good}, false), "{\"a\":1}");
    EXPECT_EQ(read("cache"), "{\"a\":1}");
    // A cache that is not a file is read but never written.
    EXPECT_EQ(contents(good, {url("missing")}, false), "{\"a\":1}");
}

TEST_F(DataHelpersTest, AppendAddsToAFileAndCreatesAMissingOne) {
    append("abc", url("log"));
    EXPECT_EQ(read("log"), "abc");
    append("def", url("log"));
    EXPECT_EQ(read("log"), "abcdef");

    QDir().mkdir(path("folder"));
    // A folder cannot be opened for writing, so this fails for every user, root included.
    EXPECT_THROW(append("x", url("folder")), FileError);
    write("locked", "keep");
    QFile::setPermissions(path("locked"), QFileDevice::ReadOwner);
    // Root may write to a file whatever its permission bits say, so the check makes sense only for
    // other users.
    if (::geteuid() != 0) {
        EXPECT_THROW(append("x", url("locked")), FileError);
        EXPECT_EQ(read("locked"), "keep");
    }
    // append() creates a missing file but not a missing parent folder.
    EXPECT_THROW(append("x", url("missing/log")), FileError);
}

TEST(DataHelpers, BytesChunksAndJSON) {
    // The length is given because the first byte is zero; without it the constructor would stop
    // there and yield no bytes.
    EXPECT_EQ(bytesString(QByteArray("\x00\xAB\x10", 3)), "00ab10");
    EXPECT_EQ(bytesString({}), "");

    const QByteArray ten("0123456789");
    const auto parts = chunks(ten, 4);
    EXPECT_EQ(parts, (QList<QByteArray>{"0123", "4567", "89"}));
    EXPECT_EQ(combineChunks(parts), ten);
    // Eight bytes divide evenly by four, and no empty third chunk may follow.
    EXPECT_EQ(chunks(ten.left(8), 4).size(), 2);
    EXPECT_TRUE(chunks({}, 4).isEmpty());
    // A chunk size of 0 gives the whole data back as one chunk.
    EXPECT_EQ(chunks(ten, 0), QList<QByteArray>{ten});
    EXPECT_TRUE(combineChunks({}).isEmpty());

    EXPECT_EQ(toJSON(R"({"a": 1})")->value("a").toInt(), 1);
    // Valid JSON is not enough: arrays, numbers and strings are refused because the result is an
    // object.
    for (const char* text : {"[1]", "42", "\"x\"", "{", ""})
        EXPECT_FALSE(toJSON(text)) << text;
}

TEST(DataHelpers, Rounding) {
    // With a step of 5 the turn comes at 13 and not at 12.5: 12.9 still goes down to 10, and the
    // negative values mirror this.
    const struct {
        double value, step, expected;
    } nearest[] = {{12.9, 5, 10}, {12.5, 5, 10}, {13.0, 5, 15}, {-12.5, 5, -10}, {-13.0, 5, -15}};
    for (const auto& c : nearest)
        EXPECT_EQ(roundToNearest(c.value, c.step), c.expected) << c.value;
    // A value halfway between two steps moves away from zero.
    EXPECT_EQ(roundToNearest(15, 10), 20);
    EXPECT_EQ(roundToNearest(-15, 10), -20);
    EXPECT_EQ(roundToNearest(qint64(14), qint64(10)), 10);

    // Halves move away from zero here too. The double nearest to 1.005 lies slightly below it,
    // which is why two digits give 1.0 and not 1.01. Negative digits round to the left of the
    // point: -2 means hundreds, so 1234.5678 becomes 1200.
    const struct {
        double value;
        int digits;
        double expected;
    } digits[] = {{2.5, 0, 3.0},
                  {-2.5, 0, -3.0},
                  {3.14159, 3, 3.142},
                  {1.005, 2, 1.0},
                  {1234.5678, -2, 1200.0}};
    for (const auto& c : digits)
        EXPECT_DOUBLE_EQ(rounded(c.value, c.digits), c.expected) << c.value;
}

TEST(DataHelpers, NumberTexts) {
    QLocale::setDefault(QLocale("en_US"));
    // At most two decimals are kept, and a half goes to the even digit: 0.125 becomes 0.12 but
    // 0.135 becomes 0.14. By the same rule -0.005 goes to zero, and it keeps its sign.
    const struct {
        double value;
        const char* expected;
    } cases[] = {{3.0, "3"},      {2.5, "2.5"},        {1.235, "1.24"}, {0.125, "0.12"},
                 {0.135, "0.14"}, {1234.5, "1,234.5"}, {-0.005, "-0"}};
    for (const auto& c : cases)
        EXPECT_EQ(stringSuppressingTrailingZero(c.value), c.expected) << c.value;
    QLocale::setDefault(QLocale("de_DE"));
    EXPECT_EQ(stringSuppressingTrailingZero(1234.5), "1.234,5");
    // The default locale is shared by the whole process, so the German one must not remain for
    // later tests.
    QLocale::setDefault(QLocale::system());

    EXPECT_EQ(asString(-1234567), "-1234567");
    EXPECT_EQ(singular(1, "paper", "papers"), "paper");
    for (qint64 n : {0, -1, 2})
        EXPECT_EQ(singular(n, "paper", "papers"), "papers");
    EXPECT_EQ(orEmpty(std::nullopt), "");
    EXPECT_EQ(orNil(std::nullopt), "nil");
    EXPECT_EQ(orNil(QString("x")), "x");
}

TEST(DataHelpers, AttributedJoinSkipsSeparatorsBeforeEmptyText) {
    QTextCharFormat orange, grey;
    orange.setForeground(QColor("orange"));
    grey.setForeground(QColor("grey"));
    const AttributedString a("A", orange);
    const AttributedString b("B");
    const AttributedString s(" | ", grey);
    // A separator is left out only while the joined text is still empty. The empty piece in the
    // middle therefore gets one on either side, while the leading empty piece adds none.
    EXPECT_EQ(joined({a, AttributedString(), b}, s).string(), "A |  | B");
    EXPECT_EQ(joined({AttributedString(), a, b}, s).string(), "A | B");
    const AttributedString plain = joined({a, b}, QString(", "));
    EXPECT_EQ(plain.string(), "A, B");
    // A plain text separator carries no format and so merges with the unformatted B into a single
    // run.
    EXPECT_EQ(plain.runs(), (QList<basekit::TextRun>{{"A", orange}, {", B", {}}}));
    const AttributedString styled = joined({b, a}, s);
    EXPECT_EQ(styled.runs(), (QList<basekit::TextRun>{{"B", {}}, {" | ", grey}, {"A", orange}}));
}

TEST(DataHelpers, UUIDTextIsUpperCase) {
    const QUuid uuid("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}");
    EXPECT_EQ(uuidString(uuid), "1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
    EXPECT_EQ(abbreviatedString(uuid), "1B4E28BA");
}

// The text is spelled digit by digit; Qt's own spelling, upper-cased, is the reference.
TEST(DataHelpers, UUIDTextIsQtsSpellingUpperCased) {
    // The fixed values include groups with leading zeros, which spelling by digits must not drop;
    // the random ones add variety.
    QList<QUuid> uuids{QUuid(), QUuid("{ffffffff-ffff-ffff-ffff-ffffffffffff}"),
                       QUuid("{00000001-0002-0003-0405-060708090a0b}"),
                       QUuid("{f0e1d2c3-b4a5-9687-7869-5a4b3c2d1e0f}")};
    for (int i = 0; i < 200; ++i)
        uuids << QUuid::createUuid();
    for (const QUuid& uuid : uuids)
        EXPECT_EQ(uuidString(uuid), uuid.toString(QUuid::WithoutBraces).toUpper());
}

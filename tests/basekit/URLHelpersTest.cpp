/*
 * Checks helpers that build, read and take apart URLs: unique file names, dated backups, JSON
 * files, folder listings, support links, query items, time zone cities and socket addresses. The
 * tests that touch the disk share a fixture working in its own folder, and several rely on files
 * left by their earlier lines. Log texts are captured to check what was reported and in which
 * order. The remaining tests compare plain values, except the last, which expects the process to
 * stop.
 */
#include "basekit/URLHelpers.h"
#include "basekit/DateFormatting.h"
#include "basekit/FileError.h"

#include "platform/log/Logger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FolderTest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

using namespace basekit;

namespace {

class URLHelpersTest : public FolderTest {
protected:
    // Returns just the file name, to keep the expectations short, and checks on each call that the
    // result lies directly in the fixture's folder.
    QString unique(const QString& name, const QString& extension, const QString& label = {}) const {
        const QUrl result =
            appendingUniqueFileName(QUrl::fromLocalFile(folder.path()), name, extension, label);
        EXPECT_EQ(QFileInfo(result.toLocalFile()).absolutePath(), folder.path())
            << name.toStdString();
        return QFileInfo(result.toLocalFile()).fileName();
    }

};

} // namespace

TEST_F(URLHelpersTest, UniqueNamesCountFromTwoAndCreateTheFile) {
    // Each call creates its file, which is what makes the next call with the same name count on;
    // the order of these lines matters.
    EXPECT_EQ(unique("report", "pdf"), "report.pdf");
    EXPECT_TRUE(QFile::exists(path("report.pdf")));
    EXPECT_EQ(unique("report", "pdf"), "report (2).pdf");
    EXPECT_EQ(unique("report", "pdf"), "report (3).pdf");
    // A label has its own count: report (2) and report (3) are taken, yet the first labelled name
    // still starts at 2.
    EXPECT_EQ(unique("report", "pdf", "Copy"), "report (Copy 2).pdf");
    EXPECT_EQ(unique("report", "pdf", "Copy"), "report (Copy 3).pdf");
    EXPECT_EQ(unique("notes", ""), "notes");
    EXPECT_EQ(unique("notes", ""), "notes (2)");
    // A folder of that name is taken too.
    QDir().mkpath(path("taken.txt"));
    EXPECT_EQ(unique("taken", "txt"), "taken (2).txt");
}

TEST_F(URLHelpersTest, UniqueNamesFromTitlesStayInsideTheFolder) {
    // Slashes and the null character become hyphens, and a title that is empty or only names a
    // folder by dots becomes Untitled. The rows run in order in one folder, so the three Untitled
    // cases count up to 3.
    const struct {
        QString title;
        const char* expected;
    } cases[] = {
        {"a/b", "a-b.pdf"},       {"../../etc/passwd", "..-..-etc-passwd.pdf"},
        {"..", "Untitled.pdf"},   {".", "Untitled (2).pdf"},
        {"", "Untitled (3).pdf"}, {QString("nul") + QChar(0) + "byte", "nul-byte.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unique(c.title, "pdf"), QString::fromUtf8(c.expected));
    // Hidden files must be listed as well, because the name made from ../../etc/passwd starts with
    // a dot.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

TEST_F(URLHelpersTest, UniqueNamesFitTheFileSystemsLimit) {
    // 300 characters make 600 bytes, far over the 255 bytes checked below, although counting
    // characters alone would understate the excess.
    const QString title = QString(300, QChar(0x00E9)); // two bytes each in UTF-8
    const QString first = unique(title, "pdf");
    const QString second = unique(title, "pdf");
    EXPECT_LE(first.toUtf8().size(), 255);
    EXPECT_LE(second.toUtf8().size(), 255);
    // The whole letter before the extension shows that the cut did not fall between its two bytes.
    EXPECT_TRUE(first.endsWith(QChar(0x00E9) + QStringLiteral(".pdf")));
    // The title has to give way to the counter as well, so that the number and extension survive
    // the cut.
    EXPECT_TRUE(second.endsWith(" (2).pdf"));
}

TEST_F(URLHelpersTest, UniqueNameInAMissingFolderIsReturnedUncreated) {
    const QUrl result = appendingUniqueFileName(url("missing"), "report", "pdf");
    EXPECT_EQ(result, url("missing/report.pdf"));
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
}

TEST_F(URLHelpersTest, BackupCopiesToADatedName) {
    write("notes.json", "{}");
    const QDateTime before = QDateTime::currentDateTime();
    // Only works out the name; the folder is made later by backup(), as the captured text shows.
    const QUrl planned = backupURL(url("notes.json"), "Backups");
    platform::LogCapture capture;
    backup(url("notes.json"));
    backup(url("notes.json"), "Backups");
    const QDateTime after = QDateTime::currentDateTime();

    // The clock may move on during the test, so either stamp is accepted for each name.
    const QStringList stamps{backupDateTimeString(before), backupDateTimeString(after)};
    EXPECT_TRUE(planned == url("Backups/notes " + stamps[0] + ".json") ||
                planned == url("Backups/notes " + stamps[1] + ".json"));
    const QStringList copies = QDir(path("Backups")).entryList(QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies[0] == "notes " + stamps[0] + ".json" ||
                copies[0] == "notes " + stamps[1] + ".json");
    // The original and the copy made beside it; the second copy lies in Backups.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);

    const QStringList texts = capture.texts("Filing");
    // The first backup logs its copy, the second logs the new folder before its own copy.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].startsWith("Copy \"" + url("notes.json").toString(QUrl::FullyEncoded) +
                                    "\"\rto  \"file://"));
    EXPECT_EQ(texts[1],
              "Create directory at \"" + url("Backups/").toString(QUrl::FullyEncoded) + '"');
    // Only the length is compared, since the stamp changes with the time: a blank and 14 digits
    // are added, and no dot for the missing extension.
    EXPECT_EQ(backupURL(url("README"), {}).fileName().size(),
              QStringLiteral("README 20240305140709").size());
}

TEST_F(URLHelpersTest, BackupThrowsWhenItsFolderCannotBeMade) {
    write("notes.json");
    // A plain file takes the folder's name, so the folder cannot be created.
    write("Backups");
    EXPECT_THROW(backup(url("notes.json"), "Backups"), FileError);
    EXPECT_THROW(backup(url("missing.json")), FileError);
}

TEST_F(URLHelpersTest, JsonNeedsAnArrayOrAnObject) {
    write("object.json", R"({"a": [1, 2]})");
    write("array.json", "[true]");
    write("number.json", "42");
    write("broken.json", "{");
    EXPECT_EQ(json(url("object.json"))->toMap()["a"].toList().size(), 2);
    EXPECT_EQ(json(url("array.json"))->toList(), QVariantList{true});
    // Capturing starts after the two good files, so the three texts belong to the three failures.
    // A bare number fails like broken text does.
    platform::LogCapture capture;
    for (const char* name : {"number.json", "broken.json", "missing.json"})
        EXPECT_FALSE(json(url(name))) << name;
    const QStringList texts = capture.texts("Filing");
    ASSERT_EQ(texts.size(), 3);
    // The fixed opening is 22 characters long, so a longer text means that a reason follows it.
    for (const QString& text : texts)
        EXPECT_TRUE(text.startsWith("Unable to parse JSON: ") && text.size() > 22)
            << text.toStdString();
}

TEST_F(URLHelpersTest, FoldersAndNames) {
    write("file.tar.gz");
    QDir().mkpath(path("sub/inner"));
    QDir().mkpath(path(".hidden"));
    EXPECT_TRUE(isDirectory(url("sub")));
    EXPECT_FALSE(isDirectory(url("file.tar.gz")));
    EXPECT_FALSE(isDirectory(url("missing")));
    EXPECT_FALSE(isDirectory(QUrl("https://example.org/")));
    EXPECT_EQ(lastPathComponentWithoutExtension(url("file.tar.gz")), "file.tar");
    EXPECT_EQ(lastPathComponentWithoutExtension(url("README")), "README");
    // Neither the hidden folder, the file nor the nested sub/inner is listed: one level, visible
    // folders only.
    EXPECT_EQ(subDirectories(QUrl::fromLocalFile(folder.path())), QList<QUrl>{url("sub")});
    EXPECT_TRUE(subDirectories(url("file.tar.gz")).isEmpty());
    EXPECT_TRUE(subDirectories(url("missing")).isEmpty());
    EXPECT_EQ(userDocumentsURL("notes", "md"),
              QUrl::fromLocalFile(qEnvironmentVariable("XDG_DOCUMENTS_DIR") + "/notes.md"));
}

TEST(URLHelpers, SupportLinkUsesTheGivenAddress) {
    // The bundle has no version entries, so both places in the subject are filled with a question
    // mark.
    const Bundle bare({{"CFBundleName", "Lumetra"}}, {}, {});
    const auto link = supportEmailURL("help@example.org", bare);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->scheme(), "mailto");
    EXPECT_EQ(link->path(), "help@example.org");
    EXPECT_EQ(value(queryItems(*link), "subject"), "Lumetra v? (?) support request");
    // A raw question mark from the subject is written as %3F, whereas the parentheses stay as they
    // are.
    EXPECT_TRUE(
        link->toString(QUrl::FullyEncoded).endsWith("Lumetra%20v%3F%20(%3F)%20support%20request"));

    const Bundle full(
        {{"CFBundleName", "L"}, {"CFBundleShortVersionString", "1.2"}, {"CFBundleVersion", "7"}},
        {}, {});
    EXPECT_EQ(supportEmailURLWithAddress(QString("other@example.org"), full)->path(),
              "other@example.org");
    EXPECT_EQ(supportEmailURLWithAddress(std::nullopt, full)->path(),
              QString::fromUtf16(supportEmailAddress));
    EXPECT_EQ(value(queryItems(*supportEmailURLWithAddress(std::nullopt, full)), "subject"),
              "L v1.2 (7) support request");
}

TEST(URLHelpers, QueryItemByName) {
    // Names are case-sensitive and the first match wins. An item without an equals sign has no
    // value, unlike "empty=", whose value is an empty text. Decoding follows the split into items,
    // so %26 ends up inside q and does not start a new item.
    const auto items = queryItems(QUrl("lumetra://x?a=1&a=2&flag&A=3&q=a%20b%26c&empty="));
    EXPECT_EQ(value(items, "a"), "1");
    EXPECT_EQ(value(items, "flag"), std::nullopt);
    EXPECT_EQ(value(items, "A"), "3");
    EXPECT_EQ(value(items, "q"), "a b&c");
    EXPECT_EQ(value(items, "empty"), "");
    EXPECT_EQ(value(items, "missing"), std::nullopt);
    EXPECT_EQ(value(queryItems(QUrl("lumetra://x?A=1")), "a"), std::nullopt);
    // The first match decides even without a value; the search does not go on to a=2.
    EXPECT_EQ(value(queryItems(QUrl("lumetra://x?a&a=2")), "a"), std::nullopt);
    EXPECT_TRUE(queryItems(QUrl("lumetra://x")).isEmpty());
}

TEST(URLHelpers, CityOfAZone) {
    // The text after the last slash is taken and its underscores become blanks, so the region in
    // the middle of an Argentine zone is dropped.
    const struct {
        const char* id;
        std::optional<QString> city;
    } cases[] = {
        {"Pacific/Auckland", "Auckland"},
        {"America/New_York", "New York"},
        {"America/Argentina/Buenos_Aires", "Buenos Aires"},
        {"UTC", "UTC"},
        {"Etc/GMT+5", "GMT+5"},
        {"//", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(city(QString::fromUtf8(c.id)), c.city) << c.id;
    EXPECT_EQ(city(QTimeZone("America/New_York")), "New York");
}

TEST(URLHelpers, NumericHostsOfSocketAddresses) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, "192.0.2.7", &v4.sin_addr);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "2001:db8::1", &v6.sin6_addr);
    // Each record holds the raw bytes of a socket address. The last is too short to be one and
    // yields an empty text, so results keep the positions of their records.
    const QList<QByteArray> records{QByteArray(reinterpret_cast<const char*>(&v4), sizeof v4),
                                    QByteArray(reinterpret_cast<const char*>(&v6), sizeof v6),
                                    QByteArray("xyz")};
    EXPECT_EQ(ipAddresses(records), (QStringList{"192.0.2.7", "2001:db8::1", ""}));
    EXPECT_TRUE(ipAddresses({}).isEmpty());
}

TEST(URLHelpersDeathTest, StaticURLThatDoesNotParseStopsTheProcess) {
    EXPECT_EQ(urlFromStaticString("https://pubmed.ncbi.nlm.nih.gov/"),
              QUrl("https://pubmed.ncbi.nlm.nih.gov/"));
    // This style runs the test program afresh for the dying statement instead of continuing in a
    // forked copy, and has to be set before EXPECT_DEATH.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The blank in the host makes the URL invalid, and the message must name the text. The
    // expected message is a regular expression, so its dots match any character.
    EXPECT_DEATH(urlFromStaticString("http://exa mple.org/"),
                 "Invalid static URL string: http://exa mple.org/");
}

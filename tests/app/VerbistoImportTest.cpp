/*
 * Imports Verbisto libraries built on the spot and checks the papers, tags, PDFs, progress posts
 * and log lines that result. A VerbistoFixture writes the store and is closed before run() starts
 * the import and waits for its done callback. Progress arrives through the notification centre,
 * save counts through a callback, and the papers are read back from the library's context. Where
 * one test makes several successful imports, it rolls the context back between them, so that
 * papers of one do not count in the next.
 */
#include "Library.h"
#include "TestPdf.h"
#include "VerbistoFixture.h"

#include "app/exchange/VerbistoImport.h"
#include "app/model/TagQueries.h"

#include "common/NotificationNames.h"
#include "platform/log/LogText.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/FetchRequest.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

using benchsupport::VerbistoFixture;
using Article = VerbistoFixture::Article;

const QString uuidA = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
const QString uuidB = QStringLiteral("11111111-2222-4333-8444-555555555555");

// Noon UTC falls on the same calendar day in every zone less than twelve hours away.
QDateTime utc(int year, int month, int day) {
    return QDateTime(QDate(year, month, day), QTime(12, 0), QTimeZone::utc());
}

// Every file below the folder with a digest of its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    // Two snapshots are equal only if no file was added, removed or changed in content; times and
    // permissions are not compared. Use it on folders of ordinary files, as opening a pipe for
    // reading would wait for a writer.
    QMap<QString, QByteArray> found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        found.insert(path, file.open(QIODevice::ReadOnly)
                               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                               : QByteArray("<unreadable>"));
    }
    return found;
}

class VerbistoImport : public Library {
protected:
    VerbistoImport() {
        platform::NotificationCenter::defaultCenter().addObserver(
            &observer, common::notification::updateProgress(),
            [this](const platform::Notification& posted) { progress << posted.userInfo; });
    }

    // Runs the import to its end; the saves it made are recorded.
    void run(const QString& folder, bool version4, const QString& modelFolder = {}) {
        // The callback holds its own share of the flag, so a call that comes after the wait has
        // timed out still finds it alive.
        auto done = std::make_shared<std::atomic<bool>>(false);
        app::importVerbistoLibrary(*context, folder, version4,
                                   {modelFolder,
                                    [this](int handled) {
                                        // The lock here and the atomic flag allow both callbacks
                                        // to come from another thread.
                                        std::lock_guard lock(savesLock);
                                        saves << handled;
                                    },
                                    [done] { *done = true; }});
        // Waiting this way keeps the event loop running, so work queued for this thread goes on. A
        // time-out leaves run() but not the calling test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done->load(); }, 60'000));
        // Delivers what was still queued when the flag was set, so the last posts are in before
        // the test looks.
        QCoreApplication::sendPostedEvents();
    }

    QList<app::Paper*> papers() {
        QList<app::Paper*> found;
        for (platform::ManagedObject* object :
             context->fetch(platform::FetchRequest(app::Paper::entityName())))
            found << static_cast<app::Paper*>(object);
        // Sorting by title makes the result independent of the fetch order; a paper without a
        // title sorts as an empty one.
        std::sort(found.begin(), found.end(), [](const app::Paper* a, const app::Paper* b) {
            return a->title().value_or(QString()) < b->title().value_or(QString());
        });
        return found;
    }

    // Fetches anew on each call and gives null if no paper has exactly this title, so tests assert
    // the result before using it.
    app::Paper* titled(const QString& title) {
        for (app::Paper* one : papers())
            if (one->title() == title) return one;
        return nullptr;
    }

    static QByteArray stored(const app::Paper& paper) {
        const QList<app::PDF*> pdfs = paper.pdfsArray();
        // Any number of PDFs but one gives a text such as "<0 PDFs>", which matches no expected
        // bytes and names the cause.
        if (pdfs.size() != 1) return "<" + QByteArray::number(pdfs.size()) + " PDFs>";
        QFile file(pdfs.first()->fileURL()->toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    QTemporaryDir source;
    QObject observer;
    // The contents of each progress post in order of arrival. They pile up over several runs until
    // a test clears them.
    QList<QVariantMap> progress;
    std::mutex savesLock;
    // The number of articles handled at each save, as a running total: 400 articles give 200 and
    // 400.
    QList<int> saves;
    platform::LogCapture log;
};

// Fills in every value that the tests compare, so a key lost on the way shows up as a failed
// comparison.
Article complete(const QByteArray& pdf) {
    Article article;
    article.values = {{"title", "Complete"},
                      {"authors", "Smith J; Jones K"},
                      {"journal", "Nature"},
                      {"dateAdded", utc(2019, 3, 4)},
                      {"datePublished", utc(2018, 12, 1)},
                      {"doi", "10.1000/xyz"},
                      {"pmid", "123456"},
                      {"pmcid", "PMC654321"},
                      {"notes", "Some *notes*"},
                      {"read", true},
                      {"rating", 4}};
    article.keywords = {"alpha", "beta"};
    article.albums = {"Reading"};
    article.mediaUUID = uuidA;
    article.pdf = pdf;
    return article;
}

// Both formats, both journals: every key reaches its place, and the source stays as it was,
// rows still in the -wal included.
TEST_F(VerbistoImport, ImportsEveryKeyFromEitherFormatAndJournalWithoutTouchingTheSource) {
    const QByteArray pdf = testsupport::makePdf({}, {"Body"});
    for (const bool version4 : {true, false}) {
        for (const auto journal :
             {VerbistoFixture::Journal::Delete, VerbistoFixture::Journal::WAL}) {
            SCOPED_TRACE(testing::Message() << "v4 " << version4 << " wal "
                                            << (journal == VerbistoFixture::Journal::WAL));
            QTemporaryDir parent;
            VerbistoFixture fixture(parent.path(), version4, journal);
            fixture.addArticle(complete(pdf));
            fixture.close();
            if (journal == VerbistoFixture::Journal::WAL) {
                // Makes sure the rows really are still in the -wal file. Had closing moved them
                // into the store, this pass would test nothing that the other journal does not.
                ASSERT_GT(QFileInfo(fixture.storePath() + "-wal").size(), 0);
            }
            // Taken after the fixture is closed, so any later difference comes from the import. A
            // helper file left beside the store, such as SQLite's -shm, would count as one.
            const auto before = snapshot(parent.path());

            run(fixture.libraryFolder(), version4);

            EXPECT_EQ(snapshot(parent.path()), before);
            app::Paper* paper = titled("Complete");
            ASSERT_TRUE(paper);
            const app::Supplementary* more = paper->supplementaryData();
            EXPECT_EQ(paper->authors(), "Smith J; Jones K");
            EXPECT_EQ(paper->journal(), "Nature");
            EXPECT_EQ(paper->dateAdded(), utc(2019, 3, 4));
            EXPECT_EQ(paper->publicationDate(), utc(2018, 12, 1));
            EXPECT_EQ(more->doi(), "10.1000/xyz");
            EXPECT_EQ(more->pubMedID(), "123456");
            EXPECT_EQ(more->pmcID(), "PMC654321");
            EXPECT_EQ(more->rating(), 4);
            EXPECT_EQ(more->keywords(), "alpha; beta");
            EXPECT_EQ(labels(paper->tagSet()), QStringList{"Reading"});
            EXPECT_EQ(stored(*paper), pdf);
            // The article was given notes and a read mark in both formats; just the newer format's
            // import brings them over.
            EXPECT_EQ(more->notes(),
                      version4 ? std::nullopt : std::optional<QString>("Some *notes*"));
            EXPECT_EQ(paper->read(), !version4);
            // The next pass looks up the same title, so this paper has to be gone by then.
            context->rollback();
        }
    }
}

TEST_F(VerbistoImport, ValuesOfAnotherTypeAreAbsentAndTheVersion4ImportIgnoresNotesAndRead) {
    VerbistoFixture current(source.path(), false);
    Article wrong;
    // SQLite lets a column hold a value of another type, so text can stand where a date or number
    // belongs and a blob where text does. The title stays valid, because an article without one is
    // skipped.
    wrong.values = {{"title", "Wrong types"},      {"authors", QByteArray("blob")},
                    {"dateAdded", "yesterday"},    {"datePublished", QByteArray("x")},
                    {"doi", QByteArray("10.5")},   {"rating", "five"},
                    {"notes", QByteArray("blob")}, {"read", "yes"}};
    current.addArticle(wrong);
    Article untitled;
    untitled.values = {{"title", QByteArray("a blob, not a title")}};
    current.addArticle(untitled);
    current.close();
    run(current.libraryFolder(), false);

    // The untitled article is skipped but counted.
    ASSERT_EQ(papers().size(), 1);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first().value("Maximum"), 2);
    const app::Paper* paper = papers().first();
    EXPECT_EQ(paper->authors(), std::nullopt);
    EXPECT_EQ(paper->dateAdded(), std::nullopt);
    EXPECT_EQ(paper->publicationDate(), std::nullopt);
    EXPECT_EQ(paper->supplementaryData()->doi(), std::nullopt);
    // The rating is a plain number, so a missing one reads as 0, while the other values read as
    // absent.
    EXPECT_EQ(paper->supplementaryData()->rating(), 0);
    EXPECT_EQ(paper->supplementaryData()->notes(), std::nullopt);
    EXPECT_FALSE(paper->read());
    context->rollback();

    // A version-4 library that does hold notes and read marks: the version-4 import skips them.
    QTemporaryDir other;
    VerbistoFixture old(other.path(), true);
    // The version-4 table has no such columns, so they are added by hand, and filled below once
    // the article's row exists.
    old.execute("ALTER TABLE ZARTICLE ADD COLUMN ZNOTES VARCHAR");
    old.execute("ALTER TABLE ZARTICLE ADD COLUMN ZREAD INTEGER");
    // The fields are given in order: values, keywords, albums, the PDF's name and the PDF's bytes.
    old.addArticle({{{"title", "Old"}}, {}, {}, std::nullopt, std::nullopt});
    old.execute("UPDATE ZARTICLE SET ZNOTES = 'kept out', ZREAD = 1");
    old.close();
    run(old.libraryFolder(), true);
    ASSERT_TRUE(titled("Old"));
    EXPECT_EQ(titled("Old")->supplementaryData()->notes(), std::nullopt);
    EXPECT_FALSE(titled("Old")->read());
}

// A crafted store's numbers that no integer or date can hold cost only their own article.
TEST_F(VerbistoImport, AnArticleWithANumberOutOfRangeIsSkippedAndLoggedAndTheRestImported) {
    VerbistoFixture current(source.path(), false);
    current.addArticle({{{"title", "Kept"}, {"rating", 3}}, {}, {}, std::nullopt, std::nullopt});
    // The last number is 2^63, one more than the largest 64-bit integer. That integer has no exact
    // double and rounds up to 2^63, so a test for "greater than the maximum" would let this row
    // through.
    const struct {
        const char* title;
        const char* key;
        double number;
    } bad[] = {{"Huge rating", "rating", 1e300},
               {"Endless date", "dateAdded", qInf()},
               {"Far date", "datePublished", -1e300},
               {"Just past the largest integer", "rating", 9223372036854775808.0}};
    for (const auto& row : bad)
        current.addArticle(
            {{{"title", row.title}, {row.key, row.number}}, {}, {}, std::nullopt, std::nullopt});
    current.close();
    run(current.libraryFolder(), false);
    ASSERT_EQ(papers().size(), 1);
    EXPECT_EQ(papers().first()->title(), "Kept");
    EXPECT_EQ(papers().first()->supplementaryData()->rating(), 3);
    // Rows are counted from 1 with "Kept" as the first, so the first bad article is row 2. The
    // message names the column of the store, not the article's key.
    EXPECT_TRUE(
        log.contains(R"(Skipping row 2 of "ZARTICLE": "ZRATING" is a number out of range)"));
    EXPECT_TRUE(
        log.contains(R"(Skipping row 3 of "ZARTICLE": "ZDATEADDED" is a number out of range)"));
}

TEST_F(VerbistoImport, ReportsProgressEveryTenthArticleSavesEvery200thAndLogsInserts) {
    // For 25 articles progress is posted at 10 and 20, and one save at the end takes them all. For
    // 400 the save at the last article is already the 200th step, so no further save follows. The
    // 400 row lists no progress values, so there just their number is checked.
    const struct {
        int articles;
        std::vector<int> currents;
        std::vector<int> saves;
    } cases[] = {
        {25, {10, 20}, {25}},
        {400, {}, {200, 400}},
        {0, {}, {}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.articles);
        QTemporaryDir parent;
        VerbistoFixture fixture(parent.path(), true);
        // One transaction for all inserts; otherwise SQLite would commit each statement by itself,
        // which is slow for 400 articles.
        fixture.execute("BEGIN");
        for (int n = 0; n < one.articles; ++n)
            fixture.addArticle(VerbistoFixture::sample(n, std::nullopt));
        fixture.execute("COMMIT");
        fixture.close();
        progress.clear();
        saves.clear();
        // Hides the fixture's log, so the lines of earlier cases are not counted again.
        platform::LogCapture log;
        run(fixture.libraryFolder(), true);
        // The papers' supplementary objects are counted in one line, not named one by one.
        EXPECT_EQ(log.texts("Core Data").filter("Creating supplementary object"),
                  one.articles == 0
                      ? QStringList()
                      : QStringList{QStringLiteral("Creating supplementary object via insert: "
                                                   "%1 objects")
                                        .arg(one.articles)});

        // One post opens, one follows every tenth article and one closes: 4 for 25 articles, 42
        // for 400 and 2 for none.
        ASSERT_EQ(progress.size(), one.articles / 10 + 2);
        EXPECT_EQ(progress.first(),
                  (QVariantMap{{"Label", "Importing"}, {"Maximum", one.articles}, {"Current", 0}}));
        for (int i = 0; i < int(one.currents.size()); ++i)
            EXPECT_EQ(progress[i + 1], (QVariantMap{{"Current", one.currents[i]}}));
        // The closing post sets the maximum back to 0, and it comes for an empty library too.
        EXPECT_EQ(progress.last(), (QVariantMap{{"Maximum", 0}, {"Current", 0}}));
        // As a std::vector: comparing two empty QLists hands memcmp a null pointer.
        EXPECT_EQ(std::vector<int>(saves.begin(), saves.end()), one.saves);
        EXPECT_EQ(papers().size(), one.articles);
        context->rollback();
    }
}

TEST_F(VerbistoImport, KeywordsAreJoinedSplitAndUnquoted) {
    // A comma or semicolon inside one keyword splits it like two keywords, and quotation marks go
    // wherever they stand. No keywords at all leave the value absent, not empty.
    const struct {
        QStringList keywords;
        std::optional<QString> expected;
    } cases[] = {
        {{"a", "b"}, "a; b"},
        {{"x, y"}, "x; y"},
        {{"x;y"}, "x; y"},
        {{"single"}, "single"}, // kept, as the PDF import keeps it
        {{"\"quoted\"", "in\"side"}, "quoted; inside"},
        {{}, std::nullopt},
    };
    VerbistoFixture fixture(source.path(), false);
    // The row's number serves as the title, so each paper can be found again whatever order the
    // import took.
    for (int i = 0; i < int(std::size(cases)); ++i)
        fixture.addArticle({{{"title", QString::number(i)}}, cases[i].keywords, {}, {}, {}});
    fixture.close();
    run(fixture.libraryFolder(), false);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        ASSERT_TRUE(titled(QString::number(i)));
        EXPECT_EQ(titled(QString::number(i))->supplementaryData()->keywords(), cases[i].expected)
            << i;
    }
}

TEST_F(VerbistoImport, AlbumsBecomeTagsMatchedExactly) {
    // Before the import one tag is called "Existing" and two are called "Twice", while "Case" is
    // not there in either spelling.
    tag("Existing");
    tag("Twice");
    tag("Twice");
    context->save();
    VerbistoFixture fixture(source.path(), false);
    fixture.addArticle({{{"title", "1"}}, {}, {"Existing", "Case", "case", "Twice"}, {}, {}});
    fixture.addArticle({{{"title", "2"}}, {}, {"Twice", "Case"}, {}, {}});
    fixture.close();
    run(fixture.libraryFolder(), false);

    // Gives the number of papers for each tag with exactly this label, sorted. The length of the
    // list is thus the number of such tags: {2} means one tag on two papers.
    const auto carriers = [this](const QString& label) {
        QList<int> counts;
        for (platform::ManagedObject* object :
             context->fetch(platform::FetchRequest(app::Tag::entityName())))
            if (auto* one = static_cast<app::Tag*>(object); one->label() == label)
                counts << int(one->paperSet().size());
        std::sort(counts.begin(), counts.end());
        return counts;
    };
    EXPECT_EQ(carriers("Existing"), QList<int>{1});
    // Both articles name "Case", so the tag made for the first must be used again for the second;
    // "case" stays a tag of its own.
    EXPECT_EQ(carriers("Case"), QList<int>{2});
    EXPECT_EQ(carriers("case"), QList<int>{1});
    // Two tags already carried the label: one further tag takes both papers.
    EXPECT_EQ(carriers("Twice"), (QList<int>{0, 0, 2}));
}

TEST_F(VerbistoImport, AnUnreadablePDFIsLoggedAndThePaperKept) {
    VerbistoFixture fixture(source.path(), false);
    fixture.addArticle({{{"title", "Missing"}}, {}, {}, uuidA, std::nullopt});
    fixture.addArticle({{{"title", "Escaping"}}, {}, {}, QString("../../secret"), std::nullopt});
    fixture.addArticle({{{"title", "Pipe"}}, {}, {}, uuidB, std::nullopt});
    // The older library's texts are quoted in the log: one line each, and short.
    fixture.addArticle({{{"title", "Forged\nline " + QString(100'000, u'y')}},
                        {},
                        {},
                        "x\ny" + QString(100'000, u'z'),
                        std::nullopt});
    fixture.close();
    // The parts of the name between hyphens become nested folders,
    // 11111111/2222/4333/8444/555555555555, and the file in the last one carries the whole name.
    const QString pipeFolder =
        fixture.libraryFolder() + "/Indexed Articles/" + QString(uuidB).split('-').join('/');
    ASSERT_TRUE(QDir().mkpath(pipeFolder));
    // Opening a pipe for reading waits until someone writes to it, so an import that simply opened
    // it would hang until run() gives up.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipeFolder + '/' + uuidB + ".pdf").constData(), 0600), 0);
    ASSERT_TRUE(testsupport::writeFile(source.path() + "/secret.pdf", "%PDF"));

    run(fixture.libraryFolder(), false);

    for (const char* title : {"Missing", "Escaping", "Pipe"}) {
        ASSERT_TRUE(titled(title)) << title;
        EXPECT_TRUE(titled(title)->pdfsArray().isEmpty()) << title;
    }
    const QStringList failures = log.texts("Filing").filter("Unable to import PDF at URL: ");
    // One failure for each article, the one with the overlong texts included; the loop above
    // leaves that one out.
    ASSERT_EQ(failures.size(), 4);
    EXPECT_EQ(failures.filter(uuidA + ".pdf").size(), 1);
    const QStringList lines = log.texts("Filing");
    EXPECT_EQ(lines.size(), 8); // each failure and the paper's description
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(u'\n')) << line.left(80).toStdString();
        // A line may quote more than one text and has words of its own, hence a multiple of the
        // quote length. One text logged in full would be over 100,000 characters.
        EXPECT_LT(line.size(), 3 * platform::logQuoteLength) << line.left(80).toStdString();
    }
}

TEST_F(VerbistoImport, AStoreItCannotReadIsRefusedBeforeAnyProgress) {
    // A complete, readable version-4 store. The first and last cases use it, so their refusal
    // comes from the wrong format flag and the missing model, not from the store.
    VerbistoFixture old(source.path(), true);
    old.addArticle(complete("%PDF"));
    old.close();
    QTemporaryDir garbage;
    QDir().mkpath(garbage.filePath("Verbisto"));
    // Long enough for the 100-byte header that SQLite expects, but without its signature.
    ASSERT_TRUE(
        testsupport::writeFile(garbage.filePath("Verbisto/Database"), QByteArray(4096, 'x')));
    // An empty folder that serves twice: as a library without a store and as a model folder
    // without a model.
    QTemporaryDir noModel;
    const struct {
        const char* name;
        QString folder;
        bool version4;
        QString modelFolder;
        const char* logged;
    } cases[] = {
        {"current on a v4 store",
         old.libraryFolder(),
         false,
         {},
         "Unable to add persistent store at "},
        {"not SQLite",
         garbage.filePath("Verbisto"),
         true,
         {},
         "Unable to add persistent store at "},
        {"no store", noModel.path(), true, {}, "Unable to add persistent store at "},
        {"no model", old.libraryFolder(), true, noModel.path(),
         R"(Failed to get MOM/MOMD: "Verbisto")"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        // Cleared so that exactly one message is counted for each case. The progress list needs no
        // clearing, as it must stay empty through all of them.
        log.clear();
        // A refused import has to call the done callback as well, or this would end in the
        // time-out.
        run(one.folder, one.version4, one.modelFolder);
        EXPECT_TRUE(progress.isEmpty());
        EXPECT_TRUE(papers().isEmpty());
        EXPECT_EQ(log.texts("Core Data").filter(one.logged).size(), 1);
    }
}

} // namespace

/*
 * Runs papers through the parsing queue, from loading a page to changing the record, against a
 * local HTTP server and files in a test folder. A paper enters by one of three roads: a fetch of
 * its address, a captured page handed over with it, or an HTML file dropped by the user. The queue
 * works asynchronously, so tests wait for its notifications, which the fixture collects in order,
 * and only then look at the paper, the log and the downloads. Replacing the manager between papers
 * gives the next one a new queue, while the collected notifications run on unless cleared.
 */
#include "ImportFixture.h"

#include "app/import/DuplicateDetector.h"
#include "app/import/LibraryHandOverImporter.h"
#include "app/model/TypedObjects.h"
#include "app/stack/PDFAdding.h"

#include "common/ImportTexts.h"
#include "platform/log/Logger.h"

#include <QElapsedTimer>

using app::Paper;
using testsupport::TestHttpServer;
namespace notification = common::notification;

namespace {

const QString started = QStringLiteral("Started_Parsing");
const QString fetched = QStringLiteral("Finished_HTML_Download");
const QString parsed = QStringLiteral("Finished_Parsing");
const QString alert = QStringLiteral("alert");

// The tags give a title, an author, a DOI and a PDF link. The link matters beyond parsing: it is
// what makes a paper eligible for automatic download.
QByteArray articlePage(const QString& title, const QString& doi) {
    return ImportLibrary::page(
        ImportLibrary::meta("citation_title", title) +
        ImportLibrary::meta("citation_author", "Doe, Jane") +
        ImportLibrary::meta("citation_doi", doi) +
        ImportLibrary::meta("citation_pdf_url", "https://journal.example.org/a.pdf"));
}

// A page that asks the browser to prove itself: a title and nothing of an article.
const QByteArray verificationPage = ImportLibrary::page(
    "<title>Just a moment...</title>", "<p>Checking your browser before accessing</p>");

} // namespace

class FetchParseApply : public ImportLibrary {
protected:
    FetchParseApply() {
        server.setReply("/article", {200, {}, articlePage("An article", "10.1000/abc123")});
        server.setReply("/plain", {200, {}, page("<title>A page</title>")});
        server.setReply("/check", {200, {}, verificationPage});
        server.setReply("/slow", {200, {}, articlePage("Slow", "10.1000/slow1"), 600});
        server.setReply("/stall", {200, {}, articlePage("Stalled", "10.1000/st1"), 0, true});
        // "/gone" is not set: 404.
        // Observers: the notifications the table compares, a queue-wide start is left out.
        posted.clear();
    }

    // The address doubles as the title, so a test can tell that a parse changed nothing when the
    // title is still the address.
    Paper* webPaper(const QString& path) {
        Paper* made = paper(server.url(path).toString());
        made->setUrl(server.url(path));
        context->save();
        return made;
    }

    Paper* localPaper(const QUrl& url) {
        Paper* made = paper("a local page");
        made->setUrl(url);
        context->save();
        return made;
    }

    // A file that is not a page but holds what would pass for one.
    QString secretFile() {
        // The content has valid citation tags on purpose: if the file were read by mistake, the
        // parse would succeed and show up in the notifications.
        const QString path = folder + "/secret.txt";
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(articlePage("Secret", "10.1000/s1"));
        return path;
    }

    // Keeps the order and any repeats, so a notification posted twice makes the comparison fail.
    // Names outside these four are ignored.
    QStringList endSequence() const {
        QStringList sequence;
        for (const QString& name : posted)
            if (name == started || name == fetched || name == parsed || name == alert)
                sequence << name;
        return sequence;
    }

    TestHttpServer server;
};

TEST_F(FetchParseApply, EachOutcomeLogsRemovesTheCaptureAndEndsAsItShould) {
    // How the paper is queued: as a refresh does, with a capture of its page, or as made from
    // an HTML file dropped on the table.
    enum class Road { fetch, capture, drop };
    struct Row {
        const char* name;
        // A function and not a finished paper, because the paper has to be made after the previous
        // row's state has been cleared.
        std::function<Paper*()> make; // queues nothing itself
        const char* logged;           // a line that must be logged
        Road road;
        // For a capture, empty content stands for a file that does not exist.
        QByteArray captured;
        bool kept;       // the paper is still in the library afterwards
        bool duplicates; // the duplicate check ran
        QStringList ending;
    };
    // Three patterns run through the rows. A paper refused before loading ends with the download
    // notification alone; a load that fails posts all three but skips the duplicate check; a page
    // that was read gets the check. A verification page is harmless when fetched, but as a capture
    // it raises an alert and the paper is removed.
    const Row rows[] = {
        {"no address",
         [&] { return paper("nowhere"); },
         "Unable to get url to parse",
         Road::fetch,
         {},
         true,
         false,
         {fetched}},
        {"page with citation tags",
         [&] { return webPaper("/article"); },
         "Will load ",
         Road::fetch,
         {},
         true,
         true,
         {started, fetched, parsed}},
        {"page without tags",
         [&] { return webPaper("/plain"); },
         "Will load ",
         Road::fetch,
         {},
         true,
         true,
         {started, fetched, parsed}},
        {"verification page",
         [&] { return webPaper("/check"); },
         "Will load ",
         Road::fetch,
         {},
         true,
         true,
         {started, fetched, parsed}},
        {"not found",
         [&] { return webPaper("/gone"); },
         "Parsing task completed with error: ",
         Road::fetch,
         {},
         true,
         false,
         {started, fetched, parsed}},
        {"capture with citation tags",
         [&] { return webPaper("/never-fetched"); },
         "Updated: ",
         Road::capture,
         articlePage("Captured", "10.1000/cap1"),
         true,
         true,
         {started, fetched, parsed}},
        {"capture of a verification page",
         [&] { return webPaper("/never-fetched"); },
         "No article metadata in supplied HTML for ",
         Road::capture,
         verificationPage,
         false,
         false,
         {started, alert, fetched, parsed}},
        {"a dropped page",
         [&] {
             return localPaper(
                 QUrl::fromLocalFile(captureFile(articlePage("Dropped", "10.1000/d1"))));
         },
         "Updated: ",
         Road::drop,
         {},
         true,
         true,
         {started, fetched, parsed}},
        {"a local page no drop made (a backup's address)",
         [&] {
             // The same kind of file as in the row above, yet refused: what permits reading it is
             // the road of a drop, not the address or the content.
             return localPaper(
                 QUrl::fromLocalFile(captureFile(articlePage("Restored", "10.1000/r1"))));
         },
         "Will not read a local file: ",
         Road::fetch,
         {},
         true,
         false,
         {fetched}},
        {"a local file no drop made",
         [&] { return localPaper(QUrl::fromLocalFile(secretFile())); },
         "Will not read a local file: ",
         Road::fetch,
         {},
         true,
         false,
         {fetched}},
        {"a file address with a host",
         [&] { return localPaper(QUrl("file://etc" + secretFile())); },
         "Will not read a local file: ",
         Road::fetch,
         {},
         true,
         false,
         {fetched}},
        {"capture file missing",
         [&] { return webPaper("/never-fetched"); },
         "Parsing task completed with error: ",
         Road::capture,
         {},
         true,
         false,
         {started, fetched, parsed}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The old manager goes first and pending events are flushed before the lists are cleared,
        // so nothing late from the last row is counted in this one.
        manager.reset();
        flushPostedEvents();
        posted.clear();
        alerts.clear();
        platform::LogCapture log;
        Paper* subject = row.make();
        // Taken now because the queue may delete the paper, after which the pointer must not be
        // used; the check below looks it up by this ID.
        const platform::ManagedObjectID id = subject->objectID();
        QString capture;
        if (row.road == Road::capture) {
            capture = row.captured.isEmpty() ? folder + QStringLiteral("/absent.html")
                                             : captureFile(row.captured);
            queue().enqueue(*subject, QUrl::fromLocalFile(capture));
        } else if (row.road == Road::drop) {
            queue().enqueueDroppedPages({subject});
        } else {
            queue().enqueue({subject}, false);
        }
        const qsizetype ends = row.ending.size();
        ASSERT_TRUE(waitFor([&] { return endSequence().size() >= ends; }));
        // The wait above ends once enough notifications are in. This pause lets a surplus one
        // arrive, so that the exact comparison can catch it.
        QTest::qWait(50); // nothing more may follow
        EXPECT_EQ(endSequence(), row.ending);
        EXPECT_TRUE(logged(log, QString::fromUtf8(row.logged)));
        // A capture is used up whatever the outcome: both its file and its entry in the queue's
        // map must be gone, even when the paper was refused.
        if (row.road == Road::capture) {
            EXPECT_FALSE(QFile::exists(capture));
            EXPECT_TRUE(queue().suppliedHTMLFileURLsByPaperID().isEmpty());
        }
        EXPECT_EQ(app::paper(*context, id) != nullptr, row.kept);
        EXPECT_EQ(logged(log, QStringLiteral("Detect duplicate for paper: ")), row.duplicates);
        EXPECT_EQ(alerts.size(), row.ending.contains(alert) ? 1 : 0);
    }
}

// The road of an HTML file dropped between the table's rows: the importer makes the paper and
// the queue reads the file, once; the file stays the user's. A later refresh of that paper (as
// after a restore of the library) reads no local file.
TEST_F(FetchParseApply, ADroppedPageIsReadFromItsFileOnlyForTheDrop) {
    const QString file = captureFile(articlePage("Dropped", "10.1000/d2"));
    // Each way of queueing is wired to its own queue method, so the result depends on the importer
    // choosing the road for dropped pages. The plain road would refuse the local file.
    app::LibraryHandOverImporter importer(
        {[this]() -> platform::ManagedObjectContext& { return *context; }, folder,
         [this](const QList<Paper*>& papers) { queue().enqueue(papers, false); },
         [this](const QList<Paper*>& papers) { queue().enqueueDroppedPages(papers); },
         [this](Paper& paper, const QUrl& capture) { queue().enqueue(paper, capture); },
         [](const QUrl&) {}, [this] { return now; }});
    importer.addReferences({QUrl::fromLocalFile(file)});
    ASSERT_TRUE(waitForParses(1));
    const QList<Paper*> papers = app::typedObjects<Paper>(context->fetch(Paper::fetchRequest()));
    ASSERT_EQ(papers.size(), 1);
    Paper* dropped = papers.first();
    EXPECT_EQ(dropped->title(), QStringLiteral("Dropped"));
    EXPECT_EQ(dropped->supplementaryData()->doi(), QStringLiteral("10.1000/d2"));
    // Unlike a capture, a dropped file is not removed after it has been parsed.
    EXPECT_TRUE(QFile::exists(file));

    // The page named its own address; a restored record may still name the file.
    dropped->setUrl(QUrl::fromLocalFile(file));
    // The new title acts as a marker: reading the file again would turn it back into "Dropped".
    dropped->setTitle(QStringLiteral("Renamed"));
    context->save();
    platform::LogCapture log;
    queue().enqueue({dropped}, false);
    // The drop posted this notification once and the refusal posts it a second time. Waiting for a
    // finished parse would not work, since a refused file never posts one.
    ASSERT_TRUE(waitFor([&] { return seen(fetched) >= 2; }));
    EXPECT_TRUE(logged(log, "Will not read a local file: \"file://"));
    EXPECT_EQ(dropped->title(), QStringLiteral("Renamed"));
}

TEST_F(FetchParseApply, APageFillsThePaperAndAPageWithoutMetadataLeavesItDated) {
    setSetting(common::settings::autoDownload(), true);
    Paper* article = webPaper("/article");
    Paper* plain = webPaper("/plain");
    // Cleared so that the date found after the parse must have been set by it, from the fixture's
    // clock.
    plain->setDateAdded(std::nullopt);
    context->save();
    queue().enqueue({article}, false);
    ASSERT_TRUE(waitForParses(1));
    EXPECT_EQ(article->title(), QStringLiteral("An article"));
    EXPECT_EQ(article->supplementaryData()->doi(), QStringLiteral("10.1000/abc123"));
    EXPECT_EQ(article->url(), server.url("/article"));
    ASSERT_TRUE(waitFor([&] { return !downloads.isEmpty(); })); // it has a PDF link, no PDF
    EXPECT_EQ(downloads, QList<Paper*>{article});

    manager.reset();
    queue().enqueue({plain}, false);
    // Two, because the first paper's notifications are still in the list.
    ASSERT_TRUE(waitForParses(2));
    // The page's own title element is not taken as article metadata, so the paper keeps its
    // address as title.
    EXPECT_EQ(plain->title(), server.url("/plain").toString());
    EXPECT_EQ(plain->dateAdded(), now);
    EXPECT_EQ(downloads.size(), 1); // no PDF link: skipped

    // A paper that already has a PDF gets none downloaded, whatever its page links to.
    Paper* stored = webPaper("/article");
    // The PDF must be there before the paper is queued, as the page itself links to one and would
    // otherwise lead to a download.
    ASSERT_TRUE(app::addPDF(*stored, QByteArray("%PDF-1.4")));
    context->save();
    platform::LogCapture log;
    manager.reset();
    queue().enqueue({stored}, false);
    ASSERT_TRUE(waitForParses(3));
    EXPECT_EQ(stored->title(), QStringLiteral("An article"));
    // A download that does not happen leaves nothing to wait for. The log line marks the moment of
    // the decision, and only then does the unchanged count mean anything.
    ASSERT_TRUE(
        waitFor([&] { return log.contains(QStringLiteral("Skip automatic PDF download")); }));
    EXPECT_EQ(downloads.size(), 1);
}

TEST_F(FetchParseApply, APaperDeletedWhileItsPageLoadsIsLeftAlone) {
    Paper* subject = webPaper("/slow");
    platform::LogCapture log;
    queue().enqueue({subject}, false);
    // Waiting for the start puts the deletion between the request and its slow reply. Deleting
    // earlier would test a paper that is gone before loading begins.
    ASSERT_TRUE(waitFor([&] { return seen(started) == 1; }));
    context->deleteObject(subject);
    context->save();
    // The queue still reports the parse as finished, so whoever waits for it is not left hanging.
    ASSERT_TRUE(waitForParses(1));
    EXPECT_EQ(endSequence(), (QStringList{started, fetched, parsed}));
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to find paper to update after parsing")));
    // The late result must not bring the deleted paper back.
    EXPECT_EQ(context->count(Paper::fetchRequest()), 0);
}

TEST_F(FetchParseApply, HeadOnlyAsksForHeadersUnlessTheCallIgnoresIt) {
    setSetting(common::settings::httpRequestHeadOnly(), true);
    Paper* subject = webPaper("/article");
    queue().enqueue({subject}, false);
    ASSERT_TRUE(waitForParses(1));
    EXPECT_EQ(server.requests().last().method, "HEAD");
    // A HEAD reply carries no body, so there are no tags to read and the title stays the address.
    EXPECT_EQ(subject->title(), server.url("/article").toString()); // nothing to read
    EXPECT_EQ(subject->url(), server.url("/article"));

    manager.reset();
    // The second argument makes this one call ignore the setting, so the page is fetched in full
    // although head-only is still on.
    queue().enqueue({subject}, true);
    ASSERT_TRUE(waitForParses(2));
    EXPECT_EQ(server.requests().last().method, "GET");
    EXPECT_EQ(subject->title(), QStringLiteral("An article"));
    const auto accept = server.requests().last().header("User-Agent");
    ASSERT_TRUE(accept);
    EXPECT_TRUE(accept->contains("Mozilla"));
}

TEST_F(FetchParseApply, ThreePapersAreReadOneAtATimeAtTheThrottle) {
    // The throttle is in seconds: with 1.0 the second paper may change no sooner than about 1000
    // ms after queueing, and the third no sooner than about 2000 ms.
    setSetting(common::settings::importThrottle(), 1.0);
    QList<Paper*> papers;
    for (int i = 1; i <= 3; ++i) {
        const QString path = QStringLiteral("/article-%1").arg(i);
        server.setReply(path, {200,
                               {},
                               articlePage(QStringLiteral("Article %1").arg(i),
                                           QStringLiteral("10.1000/art%1").arg(i))});
        papers << webPaper(path);
    }
    QElapsedTimer clock;
    // Started before queueing, so a delay in the queue can only lengthen the measured times and
    // never make them look too short.
    clock.start();
    queue().enqueue(papers, false);
    // -1 marks a paper not yet changed. The condition below is polled, and it notes the time at
    // which it first sees each new title.
    QList<qint64> changedAt(3, -1);
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < 3; ++i)
            if (changedAt[i] < 0 && papers[i]->title() == QStringLiteral("Article %1").arg(i + 1))
                changedAt[i] = clock.elapsed();
        return !changedAt.contains(-1);
    }));
    EXPECT_LT(changedAt[0], changedAt[1]);
    EXPECT_LT(changedAt[1], changedAt[2]);
    // Lower bounds from the enqueueing only: a late first parse on a busy machine must not
    // make the throttle look too fast.
    EXPECT_GE(changedAt[1], 1000 - 20);
    // The slack of 100 ms is wider than the 20 ms above because two intervals add up their timer
    // inaccuracies.
    EXPECT_GE(changedAt[2], 2000 - 100);
    ASSERT_TRUE(waitForParses(3));
}

TEST_F(FetchParseApply, AStalledPageHoldsUpNoOtherPaper) {
    Paper* stalled = webPaper("/stall");
    platform::LogCapture log;
    queue().enqueue({stalled}, false);
    ASSERT_TRUE(waitFor([&] { return seen(started) == 1; }));
    Paper* captured = webPaper("/never-fetched");
    queue().enqueue(*captured,
                    QUrl::fromLocalFile(captureFile(articlePage("Captured", "10.1000/c2"))));
    ASSERT_TRUE(waitForParses(1));
    EXPECT_EQ(captured->title(), QStringLiteral("Captured"));
    // No error has been logged yet, so the one finished parse is the captured page and the stalled
    // request is still open.
    EXPECT_FALSE(log.contains(QStringLiteral("Parsing task completed with error: ")));

    // The stalled request gives up after its idle time-out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen(parsed) == 2; }, 25'000));
    // The wait above has its own limit of 25 seconds, as the idle time-out has to run its course
    // first.
    EXPECT_TRUE(logged(log, QStringLiteral("Parsing task completed with error: ")));
    EXPECT_EQ(stalled->title(), server.url("/stall").toString());
}

// Neither trips the idle limit: the dripping page sends a byte every 50 ms, the huge one at
// full speed. Each ends as a failed fetch, and a loader is free again for the next paper.
TEST_F(FetchParseApply, APageThatDripsOrNeverEndsFailsAtTheTimeLimitOrTheSizeCap) {
    // At one byte every 50 ms, about 30 bytes arrive within the 1500 ms given to the manager
    // below, which is far less than the page.
    testsupport::TestHttpServer::Reply drip{200, {}, articlePage("Dripped", "10.1000/dr1")};
    drip.dripMs = 50;
    // The padding alone is as large as the cap, so the article's own bytes push the reply over it.
    // The tags come first: parsing a cut-off page would set the title to "Huge", which the title
    // check would reveal.
    testsupport::TestHttpServer::Reply huge{
        200,
        {},
        articlePage("Huge", "10.1000/h1") + QByteArray(app::ParsingManager::maximumPageBytes, ' ')};
    // Without a stated length the size cannot be known in advance, so the cap has to take effect
    // while the bytes come in.
    huge.withoutLength = true;
    server.setReply("/drip", drip);
    server.setReply("/huge", huge);
    // Built by hand to pass the short time limit in the last argument. Both pages go through this
    // one manager, which also shows that a failed load does not block the next.
    manager = std::make_unique<app::ParsingManager>(
        context, [this] { return now; }, [](const QString&, const QString&) {},
        std::chrono::milliseconds(20), [](Paper&) {}, std::chrono::milliseconds(1500));
    for (const char* path : {"/drip", "/huge"}) {
        SCOPED_TRACE(path);
        posted.clear();
        platform::LogCapture log;
        Paper* subject = webPaper(path);
        now = now.addSecs(120); // past the quiet minute: parsed at once
        queue().enqueue({subject}, false);
        ASSERT_TRUE(waitFor([&] { return seen(parsed) == 1; }));
        EXPECT_TRUE(logged(log, QStringLiteral("Parsing task completed with error: ")));
        EXPECT_EQ(subject->title(), server.url(path).toString());
    }
}

TEST_F(FetchParseApply, ParsedPapersSharingADOIAreTaggedAsDuplicates) {
    // Another title and address but the same DOI as "/article", so only the DOI can make the two
    // match.
    server.setReply("/twin", {200, {}, articlePage("Twin", "10.1000/abc123")});
    Paper* first = webPaper("/article");
    Paper* second = webPaper("/twin");
    queue().enqueue({first}, false);
    // The first paper must have its DOI before the second is parsed, so that the second one's
    // duplicate check has something to find.
    ASSERT_TRUE(waitForParses(1));
    manager.reset();
    queue().enqueue({second}, false);
    ASSERT_TRUE(waitForParses(2));
    // The tag does not exist until duplicates are found, so the test waits for it before following
    // the pointer on the next line.
    ASSERT_TRUE(waitFor([&] { return app::duplicatesTag(*context); }));
    // Both papers must carry the tag, including the first, which was parsed when it had no
    // duplicate.
    ASSERT_TRUE(waitFor([&] { return app::duplicatesTag(*context)->paperSet().size() == 2; }));
}

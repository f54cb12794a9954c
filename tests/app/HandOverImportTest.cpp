/*
 * Feeds the importer hand-over links that carry a page address and perhaps a capture name or a
 * fallback reason, and checks which way each one goes: a new paper queued for fetching or with its
 * captured page, the PDF or forum route, the selection of a known paper, or refusal. The fixture
 * hands the importer callbacks that record what they are given, and listens for the forum and
 * selection notifications. Captured pages are queued on a later turn of the event loop, so results
 * are read after events have run.
 */
#include "Library.h"

#include "app/import/LibraryHandOverImporter.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"

#include "common/NotificationNames.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObject.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class HandOverImport : public Library {
protected:
    HandOverImport() {
        auto& center = platform::NotificationCenter::defaultCenter();
        center.addObserver(&observer, common::notification::addS4meLink(),
                           [this](const platform::Notification& n) {
                               forumLinks << n.userInfo.value("URL").toString();
                           });
        center.addObserver(&observer, common::notification::selectPaper(),
                           [this](const platform::Notification& n) {
                               auto* object =
                                   n.userInfo.value("Paper").value<platform::ManagedObject*>();
                               // An object that is not a paper is recorded as null, so it fails
                               // the comparison instead of being read as a paper.
                               selected << dynamic_cast<app::Paper*>(object);
                           });
    }

    // Makes a new importer for every call, so what passes from one hand-over to the next is the
    // context, the capture folder and the recorded lists. In handOver the importer is a temporary
    // that is gone before the event loop runs, so the deferred queueing must not depend on it
    // being alive. The callbacks hold the fixture and read its clock when called.
    app::LibraryHandOverImporter importer() {
        return app::LibraryHandOverImporter(
            {[this]() -> platform::ManagedObjectContext& { return *context; }, captures.path(),
             [this](const QList<app::Paper*>& papers) {
                 for (app::Paper* paper : papers)
                     queued << paper->url()->toString();
             },
             [this](const QList<app::Paper*>& papers) {
                 for (app::Paper* paper : papers)
                     queuedDropped << paper->url()->toString();
             },
             [this](app::Paper& paper, const QUrl& capture) {
                 queuedWithCapture << paper.url()->toString() + " " + capture.toLocalFile();
             },
             [this](const QUrl& url) { pdfs << url.toString(); }, [this] { return now; }});
    }

    // A hand-over link as the shell passes it on: its action item already removed.
    void handOver(const QString& query) {
        // The query is pasted in as it stands, so callers must percent-encode the page address; a
        // bare # or & would cut it short. Running the events before returning lets callers check
        // queuedWithCapture at once.
        importer().handleSafariImport({QUrl("lumetra://localhost?" + query)});
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Links name a capture without its suffix: file=abc stands for abc.html in the capture folder.
    // The returned path includes the suffix, and the file is closed when the function returns.
    QString capture(const QString& name) {
        const QString path = captures.filePath(name + ".html");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html></html>");
        return path;
    }

    QStringList paperURLs() {
        QStringList urls;
        // A paper without an address is listed as an empty string, so an unexpected one still
        // shows up in the comparison.
        for (auto* object : context->fetch(app::Paper::fetchRequest()))
            urls << static_cast<app::Paper*>(object)->url().value_or(QUrl()).toString();
        return urls;
    }

    QObject observer;
    QTemporaryDir captures;
    platform::LogCapture log;
    // Fixed, so that dateAdded and lastOpened can be compared exactly.
    QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    QStringList queued, queuedDropped, queuedWithCapture, pdfs, forumLinks;
    QList<app::Paper*> selected;
};

TEST_F(HandOverImport, ALinkBecomesASavedQueuedPaperWithItsCleanedAddress) {
    handOver("url=" + QUrl::toPercentEncoding("https://j.org/a?rts=1#top"));
    EXPECT_EQ(paperURLs(), QStringList{"https://j.org/a"});
    EXPECT_EQ(queued, QStringList{"https://j.org/a"});
    // The importer must have saved by itself; the test does not save.
    EXPECT_FALSE(context->hasChanges());
    const auto* paper =
        static_cast<app::Paper*>(context->fetch(app::Paper::fetchRequest()).first());
    EXPECT_EQ(paper->title(), "https://j.org/a");
    EXPECT_EQ(paper->dateAdded(), now);
    // The log shows the address as received, before cleaning.
    EXPECT_TRUE(log.contains("Received URL from Safari: \"https://j.org/a?rts=1#top\""));
}

TEST_F(HandOverImport, ReadsTheFirstValueOfEachName) {
    // The bare "file" and "url" carry no value and are passed over, so the first url that has one,
    // /b, wins over /c.
    handOver("file&url&url=https%3A%2F%2Fj.org%2Fb&url=https%3A%2F%2Fj.org%2Fc");
    EXPECT_EQ(paperURLs(), QStringList{"https://j.org/b"});
    handOver("fallbackReason=x"); // no url: ignored, silently
    // The one record comes from the first hand-over; the second adds none.
    EXPECT_EQ(log.texts("Importing").size(), 1);
}

TEST_F(HandOverImport, ACaptureIsQueuedWithItsPageAndTheReasonBesideItIgnored) {
    const QString path = capture("abc");
    handOver("url=https%3A%2F%2Fj.org%2Fd&file=abc&fallbackReason=tooLarge");
    EXPECT_EQ(queuedWithCapture, QStringList{"https://j.org/d " + path});
    EXPECT_TRUE(queued.isEmpty());
    EXPECT_TRUE(QFile::exists(path)); // the queue removes it after the parse
    EXPECT_FALSE(
        log.contains("Safari HTML capture unavailable (\"tooLarge\"); falling back to URL fetch"));
    EXPECT_TRUE(log.contains("Received HTML capture from Safari: \"https://j.org/d\""));
}

TEST_F(HandOverImport, TheCaptureIsQueuedOnTheNextTurnAndOnlyForAPaperStillThere) {
    const QString first = capture("one");
    // Calls the importer directly because handOver would run the event loop and hide the delay.
    importer().handleSafariImport(
        {QUrl("lumetra://localhost?url=https%3A%2F%2Fj.org%2F1&file=one")});
    EXPECT_TRUE(queuedWithCapture.isEmpty()); // the hand-over returns first
    QCoreApplication::processEvents();
    EXPECT_EQ(queuedWithCapture, QStringList{"https://j.org/1 " + first});

    capture("two");
    importer().handleSafariImport(
        {QUrl("lumetra://localhost?url=https%3A%2F%2Fj.org%2F2&file=two")});
    // Deletes the paper between the hand-over and the next turn. The waiting step has to notice
    // that the paper is gone, so the count stays at the one entry from the first half.
    for (auto* paper : context->fetch(app::Paper::fetchRequest()))
        if (static_cast<app::Paper*>(paper)->url() == QUrl("https://j.org/2"))
            context->deleteObject(paper);
    context->save();
    QCoreApplication::processEvents();
    EXPECT_EQ(queuedWithCapture.size(), 1);
}

TEST_F(HandOverImport, WithoutAUsableCaptureThePageIsFetched) {
    QTemporaryDir outside;
    QFile secret(outside.filePath("secret.html"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.close();
    // A relative path that climbs out of the capture folder. With .html added it would reach a
    // file that does exist, which must be neither queued nor removed.
    const QString escape = QDir(captures.path()).relativeFilePath(outside.filePath("secret"));
    for (const QString& name : {QString("missing"), escape, QString("a.b")}) {
        log.clear();
        queued.clear();
        handOver("url=https%3A%2F%2Fj.org%2Fe&file=" + QUrl::toPercentEncoding(name));
        // Skips the first record and compares the three after it. They are the same in each round,
        // also when the paper is already known and gets selected instead of added.
        EXPECT_EQ(log.texts("Importing").mid(1, 3),
                  (QStringList{"importSuppliedHTML: no supplied HTML for \"https://j.org/e\")",
                               "host: \"j.org\"", "Falling back to URL fetch"}))
            << name.toStdString();
    }
    EXPECT_TRUE(QFile::exists(outside.filePath("secret.html")));
    EXPECT_EQ(paperURLs(), QStringList{"https://j.org/e"}); // known from the second link on
    EXPECT_EQ(selected.size(), 2);

    // With a reason and no capture name, the reason is logged.
    handOver("url=https%3A%2F%2Fj.org%2Ff&fallbackReason=tooLarge");
    EXPECT_TRUE(
        log.contains("Safari HTML capture unavailable (\"tooLarge\"); falling back to URL fetch"));
}

TEST_F(HandOverImport, PDFAndForumLinksAreRoutedAndTheirCapturesRemoved) {
    const QString pdfCapture = capture("p");
    // The PDF route gets the address uncleaned, with rts=1 still in it. The capture is deleted, as
    // no paper will be parsed from it.
    handOver("url=" + QUrl::toPercentEncoding("https://j.org/x/paper.pdf?rts=1") + "&file=p");
    EXPECT_EQ(pdfs, QStringList{"https://j.org/x/paper.pdf?rts=1"});
    EXPECT_FALSE(QFile::exists(pdfCapture));
    EXPECT_TRUE(log.contains("(host: \"j.org\", ext: \"pdf\")"));

    const QString forumCapture = capture("f");
    // The fragment must survive here, since it points to a single post; an ordinary page would
    // lose it.
    handOver("url=" + QUrl::toPercentEncoding("https://www.s4me.info/threads/t.12/?rts=1#post-3") +
             "&file=f");
    EXPECT_EQ(forumLinks, QStringList{"https://www.s4me.info/threads/t.12/?rts=1#post-3"});
    EXPECT_FALSE(QFile::exists(forumCapture));

    handOver("url=" + QUrl::toPercentEncoding("https://s4me.info/threads/u.1/"));
    EXPECT_EQ(forumLinks.size(), 2);

    // Look-alikes are ordinary pages.
    handOver("url=" + QUrl::toPercentEncoding("https://evil-s4me.info.x/a"));
    handOver("url=" + QUrl::toPercentEncoding("https://nots4me.info/b"));
    // The extension is matched by case: .PDF is treated as a page, unlike .pdf above.
    handOver("url=" + QUrl::toPercentEncoding("https://j.org/y/paper.PDF"));
    EXPECT_EQ(forumLinks.size(), 2);
    EXPECT_EQ(pdfs.size(), 1);
    EXPECT_EQ(queued, (QStringList{"https://evil-s4me.info.x/a", "https://nots4me.info/b",
                                   "https://j.org/y/paper.PDF"}));
}

TEST_F(HandOverImport, OnlyWebPagesAreAccepted) {
    const QString path = capture("c");
    for (const QString& page :
         {QString("file:///etc/passwd"), QString("/etc/passwd"), QString("javascript:alert(1)"),
          QString("ftp://j.org/a"), QString("not a url")}) {
        // Tried with and without a capture, because having a captured page must not let a refused
        // address in.
        handOver("url=" + QUrl::toPercentEncoding(page) + "&file=c");
        handOver("url=" + QUrl::toPercentEncoding(page));
        EXPECT_TRUE(log.contains("Unable to make URL from \"" + page + '"')) << page.toStdString();
    }
    EXPECT_TRUE(paperURLs().isEmpty());
    EXPECT_TRUE(pdfs.isEmpty());
    EXPECT_TRUE(QFile::exists(path)); // left for the launch purge

    // Dropped HTML files are the one road for file addresses.
    importer().addReferences({QUrl::fromLocalFile("/tmp/page.html")});
    EXPECT_EQ(queuedDropped, QStringList{"file:///tmp/page.html"});
    EXPECT_TRUE(queued.isEmpty());
}

TEST_F(HandOverImport, AKnownPageIsSelectedAndMarkedOpened) {
    // The slash and the length show in the log line checked below, where the slash has become a
    // hyphen and the title stops after "long".
    app::Paper* byURL = paper("A paper/with a slash in its long title words");
    byURL->setUrl(QUrl("https://j.org/known"));
    app::Paper* byDOI = paper("By DOI");
    byDOI->setUrl(QUrl("https://j.org/elsewhere"));
    byDOI->supplementaryData()->setDoi("10.1234/abc.5");
    context->save();

    const QString path = capture("k");
    // The fragment is dropped before the lookup, so known#x finds the paper stored as known. Its
    // capture is deleted because the page is not parsed again.
    handOver("url=" + QUrl::toPercentEncoding("https://j.org/known#x") + "&file=k");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(selected, QList<app::Paper*>{byURL});
    EXPECT_EQ(byURL->supplementaryData()->lastOpened(), now);
    EXPECT_TRUE(log.contains("Found paper with this URL [\"A paper-with a slash in its long\"]"));

    // The path after dx.doi.org is taken as the DOI, 10.1234/abc.5, and finds the paper although
    // its own address is a different one.
    handOver("url=" + QUrl::toPercentEncoding("https://dx.doi.org/10.1234/abc.5"));
    EXPECT_EQ(selected.last(), byDOI);
    EXPECT_EQ(byDOI->supplementaryData()->lastOpened(), now);
    // The main resolver host is looked up by address only.
    handOver("url=" + QUrl::toPercentEncoding("https://doi.org/10.1234/abc.5"));
    EXPECT_EQ(selected.size(), 2);
    EXPECT_EQ(queued, QStringList{"https://doi.org/10.1234/abc.5"});
    EXPECT_TRUE(queuedWithCapture.isEmpty());
}

} // namespace

/*
 * Runs the PDF downloader against a local test server and checks what reaches the library, the log
 * and the disk. The fixture sets up one good PDF and several bad answers; a test saves a paper,
 * starts a download, waits for it and flushes before it looks at anything. Whether a download
 * succeeds or fails, it must post "started" and "finished" and leave no downloaded file behind.
 */
#include "OffMainThread.h"
#include "PDFImportFixture.h"

#include "app/import/PDFDownloader.h"
#include "app/model/Supplementary.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class PDFDownload : public PDFImportLibrary {
protected:
    // The replies can use pdf here although it is declared further down: member initializers run
    // before the constructor's body.
    PDFDownload() {
        server.setReply("/article.pdf", {200, {{"Content-Type", "application/pdf"}}, pdf});
        server.setReply("/page.pdf",
                        {200, {{"Content-Type", "text/html"}}, "<html>Sign in</html>"});
        server.setReply("/gone.pdf", {404, {}, "Not found"});
        // Announces more than a PDF may be, then waits: only the size cap ends it in time.
        testsupport::TestHttpServer::Reply huge{200, {{"Content-Length", "1073741824"}}, "%PDF-"};
        huge.stall = true;
        server.setReply("/huge.pdf", huge);
    }

    // The paper is saved before its download because the download finds it again by its object ID
    // in a background context.
    app::Paper* savedPaper(const std::optional<QUrl>& pdfURL) {
        app::Paper* made = paper();
        made->setPdfURL(pdfURL);
        context->save();
        return made;
    }

    // Takes the address separately from the paper, so a paper without a link of its own can be
    // given a download too.
    void download(app::Paper& paper, const QUrl& url, bool openAccess) {
        downloader.start(paper, url, openAccess);
        downloader.waitForDone();
        flush();
    }

    const QByteArray pdf = testsupport::makePdf({{"Title", "(Article)"}}, {"Body"});
    // As a member of the derived class it is destroyed before the base's context, which it was
    // given.
    app::PDFDownloader downloader{context};
};

TEST_F(PDFDownload, TheJournalLinkStoresThePDFAndMarksOpenAccess) {
    app::Paper* paper = savedPaper(server.url("/article.pdf"));
    downloader.downloadFromJournalURL(*paper);
    downloader.waitForDone();
    flush();
    EXPECT_EQ(storedBytes(*paper), pdf);
    EXPECT_TRUE(paper->supplementaryData()->openAccess());
    EXPECT_EQ(posted, (QStringList{"started", "finished"}));
    const QString address = server.url("/article.pdf").toString();
    // Compares the whole Networking list, so an extra line or a different order fails as well.
    EXPECT_EQ(log.texts("Networking"),
              (QStringList{"Download PDF from \"" + address + '"',
                           "Start download PDF from: \"" + address + '"', "Response: 200",
                           "Finished download PDF from: \"" + address + '"'}));
    EXPECT_TRUE(log.contains("Got valid PDF with 1 page(s)"));
    EXPECT_TRUE(leftDownloads().isEmpty());
    const auto request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(request.header("User-Agent").value_or("").contains("Mozilla"));

    // Another road leaves open access as it was.
    app::Paper* other = savedPaper(std::nullopt);
    download(*other, server.url("/article.pdf"), false);
    EXPECT_EQ(storedBytes(*other), pdf);
    EXPECT_FALSE(other->supplementaryData()->openAccess());
}

TEST_F(PDFDownload, FailuresStoreNothingAndLeaveNoFileBehind) {
    // The line is how the expected log record begins. The "Unable" cases give no usable answer,
    // and their failure is the last Networking line; in the others that last line is "Finished
    // download".
    struct Case {
        QUrl url;
        QString line;
    } cases[] = {
        {server.url("/gone.pdf"), "Download error - bad response"},
        {server.url("/page.pdf"), "Not a valid PDF document"},
        {QUrl::fromLocalFile(testsupport::homeFolder() + "/local.pdf"),
         "Download error - bad response"},
        {QUrl("http://127.0.0.1:1/refused.pdf"), "Unable to download PDF: "},
        {server.url("/huge.pdf"), "Unable to download PDF: \"The answer is larger than"},
    };
    // The local file holds a real PDF, so its refusal comes from the file address and not from its
    // bytes.
    testsupport::writeFile(testsupport::homeFolder() + "/local.pdf", pdf);
    for (const Case& c : cases) {
        // Each case compares everything posted and logged, so what the case before it left must go
        // first.
        posted.clear();
        log.clear();
        app::Paper* paper = savedPaper(c.url);
        download(*paper, c.url, true);
        SCOPED_TRACE(c.url.toString().toStdString());
        EXPECT_TRUE(paper->pdfsArray().isEmpty());
        EXPECT_FALSE(paper->supplementaryData()->openAccess());
        EXPECT_EQ(posted, (QStringList{"started", "finished"}));
        const auto records = log.records();
        EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                                [&](const auto& r) { return r.text.startsWith(c.line); }));
        // A failure is told after the download has finished.
        EXPECT_TRUE(
            log.texts("Networking")
                .last()
                .startsWith(c.line.startsWith("Unable") ? c.line : "Finished download PDF from: "));
        EXPECT_TRUE(leftDownloads().isEmpty());
    }
}

TEST_F(PDFDownload, APaperDeletedMeanwhileGetsNothing) {
    app::Paper* paper = savedPaper(server.url("/article.pdf"));
    // Taken while the paper still exists; after the deletion the ID is all the download has to go
    // by.
    const platform::ManagedObjectID id = paper->objectID();
    context->deleteObject(paper);
    context->save();
    // As a download task runs: off the main thread, which the view context's paper is read on.
    testsupport::offMainThread([&] {
        // Calls the task's work directly, so the deletion is sure to come before it. It still
        // downloads a good PDF, marked as open access, but finds no paper to store it in.
        downloader.run(id, server.url("/article.pdf"), true);
        return 0;
    });
    flush();
    EXPECT_TRUE(log.contains("Unable to get background context paper object"));
    // Looks at the whole library, as there is no paper left to ask: a PDF record without an owner
    // would show up here.
    EXPECT_TRUE(context->fetch(app::PDF::fetchRequest()).isEmpty());
    EXPECT_TRUE(leftDownloads().isEmpty());
    EXPECT_EQ(posted, (QStringList{"started", "finished"}));
}

TEST_F(PDFDownload, APaperWithoutALinkStartsNothing) {
    // No PDF link, no PMC ID and no DOI: none of the three roads has an address.
    app::Paper* bare = savedPaper(std::nullopt);
    downloader.downloadFromJournalURL(*bare);
    downloader.downloadFromPMCURL(*bare);
    downloader.downloadFromSciHubURL(*bare);
    downloader.waitForDone();
    flush();
    // Not even "started" is posted, unlike a download that fails.
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace

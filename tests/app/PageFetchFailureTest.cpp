#include "ImportFixture.h"

#include "app/import/LibraryHandOverImporter.h"
#include "app/model/Paper.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/PapersTableModel.h"

#include "hostkit/ImportStatusViewModel.h"

#include <QLabel>
#include <QTextDocument>

using app::Paper;
using testsupport::TestHttpServer;

namespace {

// Links handed over from the browser, fetched by a real parsing queue from a server on this
// machine, as the library window shows them.
class PageFetchFailure : public ImportLibrary {
protected:
    PageFetchFailure() {
        setSetting(common::settings::importThrottle(), 1);
        server.setReply("/article", {200, {}, page(meta("citation_title", "An article"))});
        server.setReply("/hang-up", {200, {}, {}, 0, false, 0, false, true});
        // "/gone" is not set: 404.
        queue();
        library = std::make_unique<app::LibraryViewController>(context);
    }
    ~PageFetchFailure() override { library.reset(); }

    void handOver(const QString& path) {
        app::LibraryHandOverImporter importer(
            {[this]() -> platform::ManagedObjectContext& { return *context; }, folder,
             [this](const QList<Paper*>& papers) { queue().enqueue(papers, false); },
             [this](const QList<Paper*>& papers) { queue().enqueueDroppedPages(papers); },
             [this](Paper& paper, const QUrl& capture) { queue().enqueue(paper, capture); },
             [](const QUrl&) {}, [this] { return now; }});
        importer.handleSafariImport({QUrl("lumetra://localhost?url=" +
                                          QUrl::toPercentEncoding(server.url(path).toString()))});
    }

    Paper* paperAt(const QString& path) {
        for (auto* object : context->fetch(Paper::fetchRequest()))
            if (auto* found = static_cast<Paper*>(object); found->url() == server.url(path))
                return found;
        return nullptr;
    }

    QModelIndex titleCell(const Paper* paper) {
        library->libraryArrayController().rearrangeObjects();
        const int row = library->libraryArrayController().arrangedObjects().indexOf(paper);
        return library->model().index(row, app::PapersTableModel::Title);
    }

    bool idle() { return library->importStatusViewModel().htmlCount() == 0; }

    QLabel& statusMessage() { return *library->fetchFailuresLabel(); }
    bool statusShown() { return statusMessage().isVisibleTo(library->view()); }

    TestHttpServer server;
    std::unique_ptr<app::LibraryViewController> library;
};

TEST_F(PageFetchFailure, APageThatCannotBeFetchedMarksItsPaperAndTellsTheStatusLineOnce) {
    handOver("/gone");
    handOver("/hang-up");
    ASSERT_TRUE(waitFor([&] {
        return paperAt("/gone") && paperAt("/gone")->pageFetchFailure() && paperAt("/hang-up") &&
               paperAt("/hang-up")->pageFetchFailure() && idle();
    }));

    for (const QString& path : {QStringLiteral("/gone"), QStringLiteral("/hang-up")}) {
        SCOPED_TRACE(path.toStdString());
        const QModelIndex cell = titleCell(paperAt(path));
        ASSERT_TRUE(cell.isValid());
        EXPECT_FALSE(cell.data(Qt::DecorationRole).value<QIcon>().isNull());
        QTextDocument tip; // as the tooltip shows it
        tip.setHtml(cell.data(Qt::ToolTipRole).toString());
        EXPECT_TRUE(tip.toPlainText().contains("The page could not be fetched: "))
            << tip.toPlainText().toStdString();
    }
    EXPECT_TRUE(paperAt("/gone")->pageFetchFailure()->contains("404"));
    // One line that counts, however many failed; no alert.
    EXPECT_TRUE(statusShown());
    EXPECT_EQ(statusMessage().text(), QString::fromUtf8("⚠ 2 pages could not be fetched"));
    EXPECT_TRUE(alerts.isEmpty());

    // A later import is a new action: the old count goes, and a page that loads leaves no mark.
    handOver("/article");
    EXPECT_TRUE(waitFor([&] { return !statusShown(); }));
    ASSERT_TRUE(waitForParses(3));
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_FALSE(statusShown());
    EXPECT_TRUE(titleCell(paperAt("/article")).data(Qt::DecorationRole).isNull());

    // Fetched again once the server answers, the paper loses its mark.
    server.setReply("/gone", {200, {}, page(meta("citation_title", "Found again"))});
    queue().enqueue({paperAt("/gone")}, false);
    ASSERT_TRUE(waitFor([&] { return paperAt("/gone")->title() == "Found again" && idle(); }));
    EXPECT_FALSE(paperAt("/gone")->pageFetchFailure());
    EXPECT_TRUE(titleCell(paperAt("/gone")).data(Qt::DecorationRole).isNull());
    EXPECT_FALSE(statusShown());
}

// The reason names the page's address, which the link sets: what is kept and shown is bounded.
TEST_F(PageFetchFailure, AVeryLongAddressIsShortenedInWhatTheUserSees) {
    const QString path = u'/' + QString(20'000, u'a');
    handOver(path);
    ASSERT_TRUE(
        waitFor([&] { return paperAt(path) && paperAt(path)->pageFetchFailure() && idle(); }));
    const QString reason = *paperAt(path)->pageFetchFailure();
    EXPECT_TRUE(reason.contains("404")) << reason.left(200).toStdString();
    EXPECT_LE(reason.size(), 301);
    EXPECT_LE(statusMessage().toolTip().size(), 1000);
}

} // namespace

/*
 * Exercises the links tab of the detail pane: its PDF table, identifier fields, page buttons,
 * delete alert, identifier lookup and drag comparison. The fixture replaces the environment's
 * outgoing hooks with recorders and prepared answers. A typical test stores PDFs or identifiers on
 * a paper, shows that paper, calls the controller and reads back the table, the paper or the
 * recorders. Lookups run through a local HTTP server and are asynchronous, so their tests wait for
 * the controller's finished signal. Tests that duplicate or delete process pending events before
 * they read the table.
 */
#include "DetailFixture.h"
#include "FailureAlerts.h"
#include "ShellFakes.h"
#include "TestHttpServer.h"
#include "TestPdf.h"

#include "app/detail/LinksViewController.h"
#include "app/detail/PDFDiffWindow.h"
#include "app/detail/PDFTableModel.h"
#include "app/shell/MainWindow.h"
#include "app/stack/PDFAdding.h"
#include "app/window/LibrarySplitViewController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/LibraryWindowController.h"
#include "common/NotificationNames.h"
#include "deskkit/Colors.h"
#include "hostkit/DragTypes.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/UndoManager.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

using app::LinksViewController;
using testsupport::TestHttpServer;

class LinksTabTest : public DetailFixture {
protected:
    // Both hooks capture the fixture and read its members when they are called, so a test can
    // change deleteAnswer between two deletions.
    LinksTabTest() {
        item = paper("Linked");
        environment->openPDF = [this](const QUrl& file, const app::Paper&) { pdfsOpened << file; };
        environment->confirmDeletePDF = [this] { return deleteAnswer; };
    }
    void TearDown() override {
        // The comparison windows are reached through a static function, not through the pane, so
        // they are deleted here before the base fixture takes down the rest. Deleting a null entry
        // does nothing.
        for (const auto& window : LinksViewController::diffWindows())
            delete window.data();
        DetailFixture::TearDown();
    }
    LinksViewController& links() { return *pane->linksViewController(); }

    // A stored PDF with its file, added the given days ago.
    app::PDF* storedPDF(const QByteArray& text, int daysAgo, const QString& label = {}) {
        // The date is set after adding, so a test decides the table order whatever order it stores
        // in; 0 days means now. An empty label leaves the PDF as addPDF made it.
        app::PDF* pdf = app::addPDF(*item, testsupport::makePdf({}, {text}));
        pdf->setDateAdded(QDateTime::currentDateTimeUtc().addDays(-daysAgo));
        if (!label.isEmpty()) pdf->setLabel(label);
        return pdf;
    }
    // Reads each row through pdf(row), the same lookup the tests use for their actions, so it
    // checks which PDF a row stands for and not the text of a cell. A PDF without a label shows as
    // a dash.
    QStringList rowLabels() {
        QStringList labels;
        for (int row = 0; row < links().pdfTable().rowCount(); ++row)
            labels << links().pdf(row)->label().value_or("-");
        return labels;
    }
    // Builds the payload a row drag carries: the uuid in upper case without braces. The caller
    // owns the result and must keep it alive for as long as a raw pointer to it is in use.
    std::unique_ptr<QMimeData> drag(const app::PDF* pdf) {
        auto data = std::make_unique<QMimeData>();
        hostkit::setDragItems(*data, hostkit::pdfRowDrag(),
                              {pdf->uuid()->toString(QUuid::WithoutBraces).toUpper()});
        return data;
    }
    // Lookups go to the test server instead of the converter's host.
    void lookUpThrough(TestHttpServer& server) {
        // The server is held by reference, so it must outlive the lookups of the test. Just the
        // address changes: the rest of the request is copied, and the query stays encoded as the
        // controller built it, so a test can look for text such as ids=1 in it.
        environment->send = [&server](const platform::HttpRequest& request) {
            platform::HttpRequest local = request;
            local.url = server.url("/idconv/?" + request.url.query(QUrl::FullyEncoded));
            return platform::HttpClient::send(local);
        };
    }
    // The spy sees signals emitted from here on, so call this after starting the lookup and before
    // anything that could run the event loop long enough for the answer to arrive. It gives false
    // after 20 seconds without a signal.
    bool waitForLookup() {
        QSignalSpy finished(&links(), &LinksViewController::lookupFinished);
        return finished.wait(20000);
    }

    app::Paper* item = nullptr;
    QList<QUrl> pdfsOpened;
    // Deletion is refused unless a test sets this to true.
    bool deleteAnswer = false;
};

TEST_F(LinksTabTest, TableShowsThePDFsOldestFirst) {
    // Stored as newest, oldest, middle, so neither the order of storing nor its reverse would pass
    // for the order by date.
    storedPDF("b", 1, "newest");
    storedPDF("a", 30, "oldest");
    storedPDF("c", 5, "middle");
    showPaper(item);
    EXPECT_EQ(rowLabels(), (QStringList{"oldest", "middle", "newest"}));
    // With three rows the valid range is 0 to 2; a row on either side of it gives null instead of
    // the nearest PDF.
    EXPECT_EQ(links().pdf(-1), nullptr);
    EXPECT_EQ(links().pdf(3), nullptr);

    // Opening and revealing act on the row as the table shows it.
    links().openPDF(0);
    links().showInFileManager(2);
    EXPECT_EQ(pdfsOpened, QList<QUrl>{*links().pdf(0)->existingFileURL()});
    EXPECT_EQ(revealed, QList<QUrl>{*links().pdf(2)->fileURL()});

    // A missing file: nothing opens, but the file manager is still asked.
    QFile::remove(links().pdf(1)->fileURL()->toLocalFile());
    // Cleared so that an empty list afterwards shows the second openPDF recorded nothing. The list
    // of revealed files keeps its first entry, so that one is checked by its last.
    pdfsOpened.clear();
    links().openPDF(1);
    links().showInFileManager(1);
    EXPECT_TRUE(pdfsOpened.isEmpty());
    // fileURL still names the place of the removed file, while existingFileURL above is an
    // optional that was read while the file was there.
    EXPECT_EQ(revealed.last(), *links().pdf(1)->fileURL());
}

TEST_F(LinksTabTest, RowButtonsShowWholeAtThePanesNarrowestWidth) {
    storedPDF("a", 2, "A label long enough to be cut short in a narrow pane");
    storedPDF("b", 1);
    // The width is set before the pane is shown and filled, so the columns have to fit the
    // narrowest case from the start.
    pane->resize(app::LibrarySplitViewController::detailMinimumWidth, 700);
    showPane();
    pane->tabView()->setCurrentIndex(2);
    showPaper(item);
    // Lets the pending layout work finish; the geometry read below would otherwise be that of an
    // earlier state.
    QApplication::processEvents();
    QTableView& table = *links().tableView();
    const QRect visible = table.viewport()->rect();
    // The header's length is the sum of the column widths. If it were greater than the viewport,
    // the last columns would be reachable by scrolling alone.
    EXPECT_LE(table.horizontalHeader()->length(), visible.width());
    for (int row = 0; row < links().pdfTable().rowCount(); ++row) {
        QWidget* buttons =
            table.indexWidget(links().pdfTable().index(row, app::PDFTableModel::actionsColumn));
        ASSERT_TRUE(buttons) << row;
        const QList<QToolButton*> each = buttons->findChildren<QToolButton*>();
        ASSERT_EQ(each.size(), 3);
        for (const QToolButton* button : each) {
            // A button's position is relative to its parent, so its origin is mapped into the
            // viewport first. contains() then asks for the whole rectangle, not just an overlap.
            const QRect shown(button->mapTo(table.viewport(), QPoint()), button->size());
            EXPECT_TRUE(visible.contains(shown)) << row << " " << button->text().toStdString();
            // Being inside the viewport is not enough: a button squeezed below its size hint would
            // fit and still cut its text.
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
    }
    // The label keeps room to be read.
    EXPECT_GE(table.columnWidth(app::PDFTableModel::labelColumn),
              table.fontMetrics().horizontalAdvance(QStringLiteral("PDF 12")));
}

// A PDF arrives while the DOI field is being edited. The table has to stay at 0 rows and remember
// that it owes an update; moving the focus away ends the edit, which stores the DOI and fills the
// table.
TEST_F(LinksTabTest, ListWaitsWhileAFieldIsEdited) {
    showPane();
    showPaper(item);
    pane->tabView()->setCurrentIndex(2);
    focus(links().doiField());
    QTest::keyClicks(links().doiField(), "10.1/x");
    ASSERT_TRUE(links().isEditing());
    storedPDF("late", 0, "downloaded");
    // Posted by hand because storedPDF adds the PDF directly instead of downloading it.
    platform::NotificationCenter::defaultCenter().post(
        common::notification::finishedAPDFDownload());
    EXPECT_EQ(links().pdfTable().rowCount(), 0);
    EXPECT_TRUE(links().needsUpdateAfterEditing());
    focus(links().pdfURLTextField());
    EXPECT_EQ(rowLabels(), QStringList{"downloaded"});
    EXPECT_FALSE(links().needsUpdateAfterEditing());
    EXPECT_EQ(item->supplementaryData()->doi(), "10.1/x");
}

// The identifier fields are dimmed unless edited, as the Summary tab's title and authors are.
TEST_F(LinksTabTest, IdentifierFieldsAreDimmedUnlessEdited) {
    item->supplementaryData()->setDoi(QStringLiteral("10.1000/x"));
    showPane();
    showPaper(item);
    pane->tabView()->setCurrentIndex(2);
    QLineEdit* doi = links().doiField();
    EXPECT_EQ(deskkit::textColor(*doi), deskkit::secondaryLabelColor());
    // Focus alone switches the colour; nothing is typed here.
    focus(doi);
    EXPECT_EQ(deskkit::textColor(*doi), deskkit::labelColor());
    focus(links().pdfURLTextField());
    EXPECT_EQ(deskkit::textColor(*doi), deskkit::secondaryLabelColor());
}

// A key in the DOI field comes first as the counter-check: it leaves the flag set, so the later
// change is due to the PDF address. That one drops the flag with the first key, while the field
// still has the focus.
TEST_F(LinksTabTest, TypingAWebPDFAddressEndsOpenAccess) {
    item->supplementaryData()->setOpenAccess(true);
    showPane();
    showPaper(item);
    pane->tabView()->setCurrentIndex(2);
    focus(links().doiField());
    QTest::keyClick(links().doiField(), Qt::Key_X);
    EXPECT_TRUE(item->supplementaryData()->openAccess());
    focus(links().pdfURLTextField());
    QTest::keyClick(links().pdfURLTextField(), Qt::Key_X);
    EXPECT_FALSE(item->supplementaryData()->openAccess());
}

TEST_F(LinksTabTest, DuplicateDeleteAndActivate) {
    app::PDF* original = storedPDF("text", 3, "original");
    showPaper(item);
    links().duplicate(0);
    QApplication::processEvents();
    ASSERT_EQ(links().pdfTable().rowCount(), 2);
    // The copy is expected below the original, which was dated three days back. It has a uuid of
    // its own and does not take over the label.
    app::PDF* copy = links().pdf(1);
    EXPECT_NE(copy->uuid(), original->uuid());
    EXPECT_EQ(copy->label(), std::nullopt);
    EXPECT_EQ(original->label(), "original");
    EXPECT_FALSE(context->hasChanges()); // saved

    // A missing file is logged and adds nothing.
    QFile::remove(copy->fileURL()->toLocalFile());
    platform::LogCapture log;
    // The capture starts after the successful duplicate, so the messages searched below belong to
    // this failing one.
    links().duplicate(1);
    QApplication::processEvents();
    EXPECT_EQ(links().pdfTable().rowCount(), 2);
    const QStringList filing = log.texts("Filing");
    EXPECT_TRUE(std::any_of(filing.begin(), filing.end(), [](const QString& text) {
        return text.startsWith("Unable to import PDF at URL: ");
    })) << filing.join('|').toStdString();

    // Activating the copy first gives the second call something to undo: activating the original
    // must also clear the copy's flag.
    links().activate(1);
    links().activate(0);
    EXPECT_TRUE(original->active());
    EXPECT_FALSE(copy->active());

    // Cancel keeps the PDF; Delete removes it for good.
    context->setUndoManager(std::make_unique<platform::UndoManager>());
    deleteAnswer = false;
    links().deletePDF(1);
    QApplication::processEvents();
    EXPECT_EQ(links().pdfTable().rowCount(), 2);
    deleteAnswer = true;
    links().deletePDF(1);
    QApplication::processEvents();
    EXPECT_EQ(rowLabels(), QStringList{"original"});
    // The undo manager was installed after the duplicate and the activations, so this speaks of
    // the deletion: it left nothing to undo.
    EXPECT_FALSE(context->undoManager()->canUndo());
}

// The library window hands each button's page to the browser.
TEST_F(LinksTabTest, EachButtonOpensThePageOfItsRow) {
    auto* data = item->supplementaryData();
    data->setDoi("10.1000/x");
    data->setPubMedID("42");
    data->setPmcID("1234567");
    item->setUrl(QUrl("https://journal.org/a"));
    item->setPdfURL(QUrl("https://journal.org/a.pdf"));
    QStringList journal;
    // The journal and the opener are declared before the window, so they are destroyed after it
    // and stay valid for as long as it can call them.
    shelltest::RecordingOpener opener(&journal);
    app::MainWindow window;
    window.setOpener(opener);
    window.resize(1400, 900);
    // The window selects its first row a moment after it opens, which covers the pane of its
    // empty library; the paper goes in after that, or the pane it is pushed into goes blank.
    QSignalSpy firstSelection(window.controller().libraryViewController(),
                              &app::LibraryViewController::selectionFollowUp);
    window.show();
    ASSERT_TRUE(firstSelection.wait(10000));
    app::DetailTabViewController& detail = *window.controller().splitViewController()->detailView();
    detail.setRepresentedObject(item);
    detail.selectTab(app::DetailTabViewController::DetailTabIndex::links);
    QApplication::processEvents();

    // Each button by the label of its row, as the user reads them.
    QWidget& tab = *detail.linksViewController();
    // Finds the visible label whose vertical extent holds the middle of the button, with both
    // measured in the tab's coordinates. A label at top 100 with height 20 covers 100 to 119, so a
    // button centred at 110 belongs to it. Without a match the text is empty, and the resulting
    // key " Open" fails the comparison below.
    const auto rowLabel = [&tab](const QWidget& button) {
        const int middle = button.mapTo(&tab, button.rect().center()).y();
        for (const QLabel* label : tab.findChildren<QLabel*>()) {
            const QRect area(label->mapTo(&tab, QPoint()), label->size());
            if (label->isVisible() && middle >= area.top() && middle <= area.bottom())
                return label->text();
        }
        return QString();
    };
    QMap<QString, QString> opened;
    for (QPushButton* button : tab.findChildren<QPushButton*>()) {
        // This button starts a lookup instead of opening a page.
        if (button->text() == "Look Up IDs") continue;
        // Emptied before each click, so an entry holds what that click opened; a second page would
        // show up after a bar.
        journal.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        opened.insert(rowLabel(*button) + " " + button->text(), journal.join('|'));
    }
    // The maps are compared whole, so a missing button fails as much as an extra one. The PMC ID
    // is stored as bare digits, and the PMC prefix appears in the address.
    const QMap<QString, QString> expected = {
        {"DOI Open", "web https://doi.org/10.1000/x"},
        {"PubMed ID Open", "web https://pubmed.ncbi.nlm.nih.gov/42"},
        {"PubMed ID Cited By",
         "web "
         "https://pubmed.ncbi.nlm.nih.gov/?sort=date&linkname=pubmed_pubmed_citedin&from_uid=42"},
        {"PMC ID Open", "web https://pmc.ncbi.nlm.nih.gov/articles/PMC1234567/pdf"},
        {"URL Open", "web https://journal.org/a"},
        {"PDF URL Open", "web https://journal.org/a.pdf"},
    };
    EXPECT_EQ(opened, expected);
}

TEST_F(LinksTabTest, TheRealDeleteAlertAnswersCancelOnEscapeAndOnClosing) {
    environment->confirmDeletePDF = nullptr; // the alert a user sees
    storedPDF("text", 3, "kept");
    showPaper(item);
    // Answers the alert once it is up, the way the case says.
    const auto answerWith = [](std::function<void(QMessageBox&)> answer) {
        // The modal alert holds up deletePDF until it is answered, so the answer is arranged
        // beforehand: the timer ticks every 20 ms in the alert's event loop and waits for the
        // alert to be visible. It has no parent and removes itself on the tick that finds the
        // alert.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!alert || !alert->isVisible()) return;
            // Deferred, because the timer is still inside its own signal here.
            poll->deleteLater();
            EXPECT_EQ(alert->text(), "Delete PDF?");
            answer(*alert);
        });
        poll->start(20);
    };
    // Makes an answer that clicks the button with the given title. The title is captured by value
    // since the returned function outlives this call. If no button matches, the alert stays
    // unanswered.
    const auto click = [](const QString& title) {
        return [title](QMessageBox& alert) {
            for (QAbstractButton* button : alert.buttons())
                if (button->text() == title) button->click();
        };
    };
    const std::pair<const char*, std::function<void(QMessageBox&)>> refusals[] = {
        {"Escape", [](QMessageBox& alert) { QTest::keyClick(&alert, Qt::Key_Escape); }},
        {"closed", [](QMessageBox& alert) { alert.close(); }},
        {"Cancel", click("Cancel")},
    };
    // Each refusal leaves the PDF in place, so one PDF serves all three rounds, and the real
    // deletion has to come last.
    for (const auto& [name, refuse] : refusals) {
        answerWith(refuse);
        links().deletePDF(0);
        QApplication::processEvents();
        EXPECT_EQ(rowLabels(), QStringList{"kept"}) << name;
    }
    answerWith(click("Delete"));
    links().deletePDF(0);
    QApplication::processEvents();
    EXPECT_TRUE(rowLabels().isEmpty());
}

TEST_F(LinksTabTest, LookupFillsTheAskedPaper) {
    TestHttpServer server;
    lookUpThrough(server);
    // The part the successful replies share. A case appends its records and the closing brace of
    // the outer object.
    const QByteArray head = R"({"status":"ok","request":{"format":"json","idtype":"pmid",)"
                            R"("email":"e","tool":"t"},"records":)";
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        std::optional<QString> pmid, pmcid; // after the lookup; stored: "1" and "9"
        // The start of the expected log message. It also decides about the alert: a case with
        // anything but "Got: " here expects one to be shown.
        const char* logged;
    };
    // In the full case "PMC777" is stored as "777" and the number 12345 as text. A field missing
    // from the record keeps its stored value, so "pmcid only" still has "1". A pmid sent as a
    // string counts as a failed lookup and changes neither identifier.
    const Case cases[] = {
        {"full", 200, head + R"([{"pmcid":"PMC777","pmid":12345,"doi":"10.1/x"}]})", "12345", "777",
         "Got: "},
        {"pmcid only", 200, head + R"([{"pmcid":"PMC888"}]})", "1", "888", "Got: "},
        {"no records", 200, head + "[]}", "1", "9", "Got: "},
        {"404", 404, "", "1", "9", "Failed to get PubMed data \"Status response: 404\""},
        {"pmid as text", 200, head + R"([{"pmid":"12345"}]})", "1", "9",
         "Failed to get PubMed data "},
    };
    showPaper(item);
    for (const Case& c : cases) {
        // Reset in every round, so a value filled in by one case cannot pass for the result of the
        // next.
        item->supplementaryData()->setPubMedID("1");
        item->supplementaryData()->setPmcID("9");
        server.setReply("/idconv/", {c.status, {}, c.body});
        closeAlerts(); // another test's alert is not this lookup's
        platform::LogCapture log;
        links().lookUpPubMedMetaData();
        // The request is under way but the event loop has not run since, so the flag must be set
        // here and cleared by the time the finished signal has been received.
        EXPECT_TRUE(links().isCallingPubMed()) << c.name;
        ASSERT_TRUE(waitForLookup()) << c.name;
        EXPECT_FALSE(links().isCallingPubMed());
        EXPECT_EQ(item->supplementaryData()->pubMedID(), c.pmid) << c.name;
        EXPECT_EQ(item->supplementaryData()->pmcID(), c.pmcid) << c.name;
        bool found = false;
        for (const QString& text : log.texts("Networking"))
            found = found || text.startsWith(c.logged);
        EXPECT_TRUE(found) << c.name << " " << log.texts("Networking").join('|').toStdString();
        // A failure is told to the user, not only logged.
        EXPECT_EQ(shownAlerts(), c.logged == std::string_view("Got: ")
                                     ? QStringList()
                                     : QStringList{"Unable to Look Up IDs"})
            << c.name;
        closeAlerts();
    }
    EXPECT_TRUE(server.requests().last().target.contains("ids=1"));
    // One request for each of the five cases: a failed lookup is not repeated.
    EXPECT_EQ(server.requests().size(), 5);
}

TEST_F(LinksTabTest, LookupWithoutIdentifiersSendsNothing) {
    TestHttpServer server;
    lookUpThrough(server);
    showPaper(item);
    links().lookUpPubMedMetaData();
    EXPECT_FALSE(links().isCallingPubMed());
    // Gives a request sent by mistake the chance to reach the server before its list is checked.
    QApplication::processEvents();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LinksTabTest, LateAnswerGoesToTheAskedPaperOnly) {
    TestHttpServer server;
    lookUpThrough(server);
    const QByteArray body = R"({"status":"ok","request":{"format":"json","idtype":"doi",)"
                            R"("email":"e","tool":"t"},"records":[{"pmcid":"PMC5","pmid":55}]})";
    server.setReply("/idconv/", {200, {}, body, 300});
    item->supplementaryData()->setDoi("10.1/asked");
    app::Paper* other = paper("Other");
    showPaper(item);
    links().lookUpPubMedMetaData();
    // The pane moves on to another paper while the answer is outstanding, so writing to the shown
    // paper and writing to the asked one give different results.
    showPaper(other);
    ASSERT_TRUE(waitForLookup());
    EXPECT_EQ(item->supplementaryData()->pubMedID(), "55");
    EXPECT_EQ(item->supplementaryData()->pmcID(), "5");
    EXPECT_EQ(other->supplementaryData()->pubMedID(), std::nullopt);

    // A paper deleted meanwhile gets nothing, and nothing else does.
    app::Paper* doomed = paper("Doomed");
    doomed->supplementaryData()->setDoi("10.1/doomed");
    showPaper(doomed);
    links().lookUpPubMedMetaData();
    // The doomed paper leaves the pane before it is deleted, so the lookup is what still refers to
    // it.
    showPaper(other);
    context->deleteObject(doomed);
    // The finished signal is expected even though the paper that asked is gone.
    ASSERT_TRUE(waitForLookup());
    EXPECT_EQ(other->supplementaryData()->pubMedID(), std::nullopt);
}

TEST_F(LinksTabTest, DroppingARowOnAnotherCompares) {
    app::PDF* older = storedPDF("one two", 10, "older");
    app::PDF* newer = storedPDF("one three", 2, "newer");
    app::PDF* gone = storedPDF("x", 1, "gone");
    showPaper(item);
    // Removed after the paper is shown: the row stays in the table as row 2, with no file behind
    // it.
    QFile::remove(gone->fileURL()->toLocalFile());
    auto& table = links().pdfTable();
    const QModelIndex olderRow = table.index(0, 0);
    const QModelIndex newerRow = table.index(1, 0);
    QMimeData text;
    text.setText("plain");
    auto stranger = std::make_unique<QMimeData>();
    // A well-formed row drag whose fresh uuid belongs to no PDF of this paper.
    hostkit::setDragItems(*stranger, hostkit::pdfRowDrag(), {QUuid::createUuid().toString()});
    // In Qt's drop convention, row -1 with a valid parent is a drop onto that item, while a row of
    // 0 or more is a drop between rows.
    struct Case {
        const char* name;
        const QMimeData* data;
        int row;
        QModelIndex parent;
        bool allowed;
    };
    // Kept in variables because the cases below hold raw pointers to the data.
    const auto newerDrag = drag(newer);
    const auto goneDrag = drag(gone);
    const Case cases[] = {
        {"between rows", newerDrag.get(), 0, {}, false},
        {"not a PDF row", &text, -1, olderRow, false},
        {"no such row", newerDrag.get(), -1, table.index(5, 0), false},
        {"onto itself", newerDrag.get(), -1, newerRow, false},
        {"another paper's PDF", stranger.get(), -1, olderRow, false},
        {"dragged file missing", goneDrag.get(), -1, olderRow, false},
        {"target file missing", newerDrag.get(), -1, table.index(2, 0), false},
        {"onto another row", newerDrag.get(), -1, olderRow, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.canDropMimeData(c.data, Qt::MoveAction, c.row, 0, c.parent), c.allowed)
            << c.name;

    // Two drops of the same pair: two windows, the older PDF on the left whichever was dragged.
    const qsizetype before = LinksViewController::diffWindows().size();
    ASSERT_TRUE(table.dropMimeData(newerDrag.get(), Qt::MoveAction, -1, 0, olderRow));
    // The temporary drag data lives until the end of this full expression, which covers the drop.
    ASSERT_TRUE(table.dropMimeData(drag(older).get(), Qt::MoveAction, -1, 0, newerRow));
    const auto& windows = LinksViewController::diffWindows();
    ASSERT_EQ(windows.size(), before + 2);
    EXPECT_NE(windows.at(before).data(), windows.at(before + 1).data());
    for (const auto& window : windows.mid(before)) {
        EXPECT_EQ(window->left().label, "older");
        EXPECT_EQ(window->right().label, "newer");
    }

    // The drag of a row carries its upper-case uuid.
    std::unique_ptr<QMimeData> dragged(table.mimeData({olderRow}));
    // mimeData leaves its result to the caller, hence the unique_ptr. The format matches what
    // drag() builds by hand for the drops above.
    EXPECT_EQ(hostkit::dragItems(*dragged, hostkit::pdfRowDrag()),
              QStringList{older->uuid()->toString(QUuid::WithoutBraces).toUpper()});
}

} // namespace

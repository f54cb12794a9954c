/*
 * Exercises the functions that open a paper's PDF and its links, first against a recorder and then
 * against real launching. The recorder appends each request to the fixture's journal, while the
 * launching tests build a DesktopOpener over a Workspace that reads desktop entries from a
 * temporary folder. Which application opens a PDF depends on process-wide user defaults and on the
 * modifier source, so a test sets its handlers before it opens anything and the fixture clears
 * both afterwards. The last test goes through a shown MainWindow and checks the alerts the user
 * would read.
 */
#include "DesktopEntryFixtures.h"
#include "FailureAlerts.h"
#include "Library.h"
#include "ShellFakes.h"

#include "app/shell/DesktopOpener.h"
#include "app/shell/MainWindow.h"
#include "app/shell/PaperOpenActions.h"
#include "app/stack/CoreDataStack.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/LibraryWindowController.h"
#include "app/window/PapersTableModel.h"
#include "app/window/PapersTableView.h"

#include "common/SettingsKeys.h"
#include "deskkit/ModifierKeys.h"
#include "hostkit/PDFHandlers.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Logger.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using shelltest::RecordingOpener;

namespace {

class PaperOpenActionsTest : public Library {
protected:
    // Both the defaults and the modifier source outlive a test. The settings test installs a
    // source that refers to its own local cases, so it has to be replaced before another test asks
    // for the modifiers.
    ~PaperOpenActionsTest() override {
        deskkit::resetModifierSource();
        auto& defaults = platform::UserDefaults::standard();
        defaults.removeObject(common::settings::standardPDFHandler());
        defaults.removeObject(common::settings::alternatePDFHandler());
    }

    // An absent value removes the key instead of storing an empty string, so a case with
    // std::nullopt really runs with the setting unset, whatever the case before it stored.
    static void setHandlers(const std::optional<QString>& standard,
                            const std::optional<QString>& alternate) {
        auto& defaults = platform::UserDefaults::standard();
        for (const auto& [key, value] :
             {std::pair{common::settings::standardPDFHandler(), standard},
              std::pair{common::settings::alternatePDFHandler(), alternate}}) {
            if (value)
                defaults.set(key, *value);
            else
                defaults.removeObject(key);
        }
    }

    QStringList journal;
    // The recorder writes through this pointer, so the journal is declared first: it is built
    // before the opener and destroyed after it.
    RecordingOpener opener{&journal};
};

TEST_F(PaperOpenActionsTest, ThePDFApplicationFollowsTheSettingsAndShift) {
    // Pairs of the name the settings store and the desktop entry that belongs to it. An
    // application called Preview is installed on purpose, to show that the name is never looked up
    // among these.
    opener.handlers = {{QStringLiteral("Viewer"), QStringLiteral("viewer.desktop")},
                       {QStringLiteral("Other"), QStringLiteral("other.desktop")},
                       {QStringLiteral("Preview"), QStringLiteral("preview.desktop")}};
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/papers/a.pdf"));
    const struct {
        std::optional<QString> standard;
        std::optional<QString> alternate;
        bool shift;
        // The line expected in the journal: the desktop entry, or "default", then the bare file
        // name. /papers/a.pdf opened with Viewer gives "viewer.desktop a.pdf".
        QString opened;
    } cases[] = {
        {QStringLiteral("Viewer"), QStringLiteral("Other"), false,
         QStringLiteral("viewer.desktop a.pdf")},
        {QStringLiteral("Viewer"), QStringLiteral("Other"), true,
         QStringLiteral("other.desktop a.pdf")},
        // "Preview" is the desktop's default viewer, even beside an application of that name.
        {QStringLiteral("Preview"), QStringLiteral("Other"), false,
         QStringLiteral("default a.pdf")},
        {QStringLiteral("Viewer"), QStringLiteral("Preview"), true,
         QStringLiteral("default a.pdf")},
        {QStringLiteral("Not installed"), std::nullopt, false, QStringLiteral("default a.pdf")},
        {std::nullopt, std::nullopt, false, QStringLiteral("default a.pdf")},
    };
    for (const auto& c : cases) {
        setHandlers(c.standard, c.alternate);
        // The source is asked while openPDF runs and reads the case by reference, so it is
        // installed again for each case. Shift selects the alternate handler instead of the
        // standard one.
        deskkit::setModifierSource([&] { return c.shift ? Qt::ShiftModifier : Qt::NoModifier; });
        EXPECT_TRUE(app::openPDF(opener, file));
        // Exchanging the journal for an empty list leaves the next case only its own entries to
        // compare.
        EXPECT_EQ(std::exchange(journal, {}), QStringList{c.opened})
            << c.standard.value_or("-").toStdString() << " shift " << c.shift;
    }
    // With no handler set the request goes to the default viewer, as in the last case above. When
    // that one refuses, openPDF has to hand the failure back to its caller.
    opener.defaultOpens = false;
    setHandlers(std::nullopt, std::nullopt);
    EXPECT_FALSE(app::openPDF(opener, file));
}

TEST_F(PaperOpenActionsTest, ANamedApplicationGetsTheFileAsItsArgumentWithoutAShell) {
    QTemporaryDir folder;
    const QString record = folder.filePath(QStringLiteral("arguments"));
    const QString script = folder.filePath(QStringLiteral("viewer.sh"));
    {
        // The block closes the script before it is launched: Linux refuses to execute a file that
        // is still open for writing.
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each argument goes on a line of its own, so a path split at its space would show up as
        // two lines. arg() fills in %1 and leaves the %s of printf alone.
        file.write(
            QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n")
                .arg(record)
                .toUtf8());
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    // The %f in the command stands for one file path, which the launcher puts in as a single
    // argument. The entry is written before the Workspace over this folder is built.
    testsupport::writeDesktopEntry(folder.filePath(QStringLiteral("viewer.desktop")),
                                   QStringLiteral("Fixture Viewer"), script + QStringLiteral(" %f"),
                                   QStringLiteral("application/pdf;"));
    // Collects what falls through to the default viewer, so the test can tell a launch of the
    // named application from the fallback.
    QList<QUrl> defaultOpened;
    const deskkit::Workspace workspace(
        std::make_shared<deskkit::DesktopEntryDirectory>(QStringList{folder.path()}),
        [&](const QUrl& url) {
            defaultOpened << url;
            return true;
        });
    const hostkit::PDFHandlers handlers(workspace);
    QList<QUrl> webPages;
    app::DesktopOpener desktop(workspace, handlers, [&](const QUrl& url) {
        webPages << url;
        return true;
    });

    // A name a shell would act on stays one argument, untouched.
    const QString pdf = folder.filePath(QStringLiteral("a b;$(touch pwned)'.pdf"));
    setHandlers(QStringLiteral("Fixture Viewer"), std::nullopt);
    // The viewer is a process of its own and may still be running when this returns, so its record
    // is awaited below. The PDF is never created: only its path matters to the script.
    EXPECT_TRUE(app::openPDF(desktop, QUrl::fromLocalFile(pdf)));
    // The shell makes the file before it writes it: wait for the whole record, not its name.
    const auto written = [&record] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // Comparing the whole text proves there was one argument: the path and a single line break.
    // The wait ends as soon as the record matches, and after 20 seconds at the latest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return written() == pdf + u'\n'; }, 20000))
        << written().toStdString();
    // Had a shell run the embedded touch command, the file would appear in the working directory
    // of the process, so both the temporary folder and the test's own directory are checked.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
    EXPECT_TRUE(defaultOpened.isEmpty());

    // The same path now goes to the default viewer. The list was empty until here, so it must hold
    // exactly this one URL.
    setHandlers(QStringLiteral("Preview"), std::nullopt);
    EXPECT_TRUE(app::openPDF(desktop, QUrl::fromLocalFile(pdf)));
    EXPECT_EQ(defaultOpened, QList<QUrl>{QUrl::fromLocalFile(pdf)});
}

TEST_F(PaperOpenActionsTest, OnlyWebAddressesFromPapersAreOpened) {
    app::Paper* item = paper();
    // The identifiers stay set for all cases below. A refused address therefore also shows that
    // openURL does not fall back to the DOI: the DOI is used only when the paper has no URL at
    // all.
    auto* data = item->supplementaryData();
    data->setDoi(QStringLiteral("10.1000/xyz"));
    data->setPmcID(QStringLiteral("1234567"));
    data->setPubMedID(QStringLiteral("42"));
    platform::LogCapture log;

    const struct {
        std::optional<QUrl> url;
        QString opened; // empty: nothing
    } cases[] = {
        {QUrl(QStringLiteral("https://journal.org/article")),
         QStringLiteral("web https://journal.org/article")},
        {QUrl(QStringLiteral("HTTP://journal.org/a")), QStringLiteral("web http://journal.org/a")},
        {std::nullopt, QStringLiteral("web https://doi.org/10.1000/xyz")}, // no article: the DOI
        {QUrl(QStringLiteral("javascript:alert(1)")), {}},
        {QUrl(QStringLiteral("file:///etc/passwd")), {}},
        {QUrl(QStringLiteral("ftp://journal.org/a.pdf")), {}},
    };
    for (const auto& c : cases) {
        item->setUrl(c.url);
        app::openURL(opener, *item);
        EXPECT_EQ(std::exchange(journal, {}),
                  c.opened.isEmpty() ? QStringList{} : QStringList{c.opened})
            << (c.url ? c.url->toString().toStdString() : "none");
    }
    EXPECT_TRUE(log.contains(
        QStringLiteral("Not opening a link that is not a web page: \"javascript:alert(1)\"")));

    // The PDF link obeys the same rule as the article link: a file address is not opened, even
    // though it names a PDF.
    item->setPdfURL(QUrl(QStringLiteral("file:///home/someone/secret.pdf")));
    app::openPDFURL(opener, *item);
    EXPECT_TRUE(journal.isEmpty());

    // The stored number has no prefix, and the link adds it: 1234567 becomes PMC1234567.
    // takeFirst() also empties the journal for the PubMed check that follows.
    app::openPMC(opener, *item);
    EXPECT_TRUE(journal.takeFirst().endsWith(QStringLiteral("/PMC1234567/pdf")));
    app::openPubMed(opener, *item);
    EXPECT_TRUE(journal.takeFirst().endsWith(QStringLiteral("/42")));
}

TEST_F(PaperOpenActionsTest, APaperWithoutItsFileOpensNothingAndKeepsItsLastOpening) {
    app::Paper* item = paper();
    // Only the record is inserted. No file is written where it points, so the paper has a PDF that
    // is missing on disk.
    auto* pdf = context->insertObject<app::PDF>(app::PDF::entityName());
    pdf->setPaper(item);
    app::openPDF(opener, *item);
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_FALSE(item->supplementaryData()->lastOpened());
}

// A double click on a paper's row in the library window: a PDF file gone from disk, and a PDF no
// application could open, are told naming the paper's title, never the stored file's name.
TEST_F(PaperOpenActionsTest, ADoubleClickedRowTellsOfItsPDFByThePapersTitle) {
    // The window shows the shared library, not the fixture's own context, so the papers have to be
    // made in the shared view context.
    platform::ManagedObjectContext& view =
        app::CoreDataStack::shared().persistentContainer().viewContext();
    const auto made = [&view](const QString& title, bool withFile) {
        auto* made = view.insertObject<app::Paper>(app::Paper::entityName());
        made->setTitle(title);
        auto* pdf = view.insertObject<app::PDF>(app::PDF::entityName());
        pdf->setPaper(made);
        // The record itself decides where its file belongs, so the path is asked for after the PDF
        // is attached to its paper.
        const QString file = pdf->fileURL()->toLocalFile();
        if (withFile) {
            QDir().mkpath(QFileInfo(file).absolutePath());
            EXPECT_TRUE(testsupport::writeFile(file, "%PDF-1.4\n"));
        }
        return made;
    };
    app::Paper* gone = made(QStringLiteral("Sleep <b>after</b> exertion"), false);
    app::Paper* kept = made(QStringLiteral("Fatigue in ME/CFS"), true);
    view.processPendingChanges();
    // The window shows the program's one library: the papers made here leave it whatever the
    // outcome, so no later test finds them.
    const auto removeMade = qScopeGuard([&view, gone, kept] {
        // The guard is declared before the window, so at the end of the test the window is
        // destroyed first and the papers are deleted after it.
        for (app::Paper* made : {gone, kept})
            view.deleteObject(made);
        view.processPendingChanges();
    });

    // The chosen viewer was uninstalled after the program read the installed applications.
    QTemporaryDir applications;
    const QString entry = applications.filePath(QStringLiteral("gone-viewer.desktop"));
    testsupport::writeDesktopEntry(entry, QStringLiteral("Gone Viewer"),
                                   QStringLiteral("/bin/true %f"),
                                   QStringLiteral("application/pdf;"));
    const deskkit::Workspace workspace(
        std::make_shared<deskkit::DesktopEntryDirectory>(QStringList{applications.path()}),
        [](const QUrl&) { return true; });
    const hostkit::PDFHandlers handlers(workspace);
    // The entry must go after the handlers are built. Removed earlier, the viewer would be
    // unknown, and the setting would lead to the default viewer instead of a failed launch.
    ASSERT_TRUE(QFile::remove(entry));
    app::DesktopOpener desktop(workspace, handlers, [](const QUrl&) { return true; });
    setHandlers(QStringLiteral("Gone Viewer"), std::nullopt);

    app::MainWindow window;
    window.setOpener(desktop);
    window.resize(1400, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.rearrangeObjects();
    app::LibraryViewController& library = *window.controller().libraryViewController();
    // An ASSERT that fails in here leaves only this lambda, and the test continues with its alert
    // checks.
    const auto doubleClick = [&window, &library](app::Paper* paper) {
        window.select(*paper);
        QTableView& table = *library.libraryTableView();
        const QModelIndexList rows = table.selectionModel()->selectedRows();
        ASSERT_EQ(rows.size(), 1);
        // A cell without buttons.
        const QModelIndex cell = rows.first().siblingAtColumn(app::PapersTableModel::Added);
        // The centre of the cell is a usable click position only once the cell lies inside the
        // viewport, so the table scrolls before the point is computed.
        table.scrollTo(cell);
        // As the window system delivers a double click: QTest's double click alone is only the
        // second press, which a view takes as a first press.
        const QPoint at = table.visualRect(cell).center();
        // Makes sure the point hits the row of the intended paper before any click is sent.
        ASSERT_EQ(library.arrangedPaper(table.indexAt(at).row()), paper);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(table.viewport(), Qt::LeftButton, {}, at);
    };

    // An alert another test left open is not this test's.
    closeAlerts();
    platform::LogCapture log;
    // The chosen viewer cannot start here either, yet the alert speaks of the missing file: the
    // file is checked before an application is tried.
    doubleClick(gone);
    EXPECT_EQ(shownAlerts(), QStringList{"Unable to Open File"});
    // The paper's description quotes its title: logged on one line.
    const QStringList missing = log.texts("Filing").filter("PDF file missing for ");
    ASSERT_EQ(missing.size(), 1);
    EXPECT_FALSE(missing[0].contains(u'\n')) << missing[0].toStdString();
    EXPECT_EQ(shownAlerts(&QMessageBox::informativeText),
              QStringList{"The PDF file of \u201CSleep <b>after</b> exertion\u201D is missing: it "
                          "was moved or deleted outside Lumetra."});
    closeAlerts();

    // The default viewer of this workspace would answer true, so the alert also shows that a named
    // viewer that fails to start is not replaced by the default.
    doubleClick(kept);
    EXPECT_EQ(shownAlerts(), QStringList{"Unable to Open File"});
    EXPECT_EQ(shownAlerts(&QMessageBox::informativeText),
              QStringList{"No PDF viewer could open \u201CFatigue in ME/CFS\u201D. Install a PDF "
                          "viewer, or choose one in Settings \u203A PDFs."});
    closeAlerts();

    window.hide();
}

} // namespace

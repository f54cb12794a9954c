#include "app/model/LibraryQueries.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/shell/MainWindow.h"
#include "app/stack/CoreDataStack.h"
#include "app/window/LibraryWindowController.h"
#include "peerkit/MediaTransferView.h"
#include "peerkit/MediaTransferViewModel.h"
#include "platform/log/Logger.h"
#include "platform/store/ManagedObjectContext.h"

#include <QLabel>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QUdpSocket>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Beacons stay on loopback, on a port of the test's own.
class TransferWindow : public ::testing::Test {
protected:
    TransferWindow() {
        probe.bind(QHostAddress::LocalHost, 0);
        qputenv("LUMETRA_PEER_BROADCAST", "127.255.255.255");
        qputenv("LUMETRA_PEER_PORT", QByteArray::number(probe.localPort()));
    }
    QUdpSocket probe;
};

// "Sync PDFs" in the Window menu makes the transfer window once and shows the same one again,
// placed as Settings is: over the middle of the library window and inside the screen.
TEST_F(TransferWindow, SyncPDFsMakesTheWindowOnceAndKeepsIt) {
    app::MainWindow window;
    window.setGeometry(150, 100, 640, 420);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAction* item = window.menuAction("showTransferMediaWindow");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Sync PDFs"));
    EXPECT_EQ(window.controller().transferMediaWindow(), nullptr);

    item->trigger();
    QWidget* made = window.controller().transferMediaWindow();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->windowTitle(), QStringLiteral("Sync PDFs"));
    const QPoint offCentre = made->frameGeometry().center() - window.frameGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 40) << offCentre.x() << ", " << offCentre.y();
    EXPECT_TRUE(made->screen()->availableGeometry().contains(made->frameGeometry()));
    // Shown under this system's name; peers still read the kind of device they know.
    auto* view = dynamic_cast<peerkit::MediaTransferView*>(made);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->localNameLabel()->text().startsWith(QStringLiteral("Lumetra Linux ")));
    EXPECT_EQ(view->viewModel().discoveryInfo()->value(QStringLiteral("deviceType")), u"Mac");
    made->close();
    EXPECT_FALSE(made->isVisible());
    item->trigger();
    EXPECT_EQ(window.controller().transferMediaWindow(), made);
    EXPECT_TRUE(made->isVisible());
    made->close();
}

// Opening the window over a library whose files are missing (150,000 after a restore without
// them) logs the count and the first few titles, not a line per file.
TEST_F(TransferWindow, OpeningOverManyMissingFilesLogsBoundedLines) {
    app::MainWindow window;
    platform::ManagedObjectContext& library =
        app::CoreDataStack::shared().persistentContainer().viewContext();
    const qint64 before = app::pdfObjectIDs(library, false).size();
    for (int i = 0; i < 300; ++i) {
        auto* paper = library.insertObject<app::Paper>(app::Paper::entityName());
        paper->setTitle(QStringLiteral("Restored without its file %1").arg(i));
        library.insertObject<app::PDF>(app::PDF::entityName())->setPaper(paper);
    }
    platform::LogCapture log;
    window.menuAction("showTransferMediaWindow")->trigger();
    auto* view =
        dynamic_cast<peerkit::MediaTransferView*>(window.controller().transferMediaWindow());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return view->viewModel().missingMediaManager().initialNumberOfMissingFiles() ==
                   before + 300;
        },
        20000));
    EXPECT_LT(log.records().size(), 50)
        << log.texts(QStringLiteral("Filing")).join(QLatin1Char('\n')).toStdString();
    view->close();
    library.rollback();
}

} // namespace

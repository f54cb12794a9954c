#include "app/shell/MainWindow.h"
#include "app/window/LibraryWindowController.h"
#include "peerkit/MediaTransferView.h"
#include "peerkit/MediaTransferViewModel.h"

#include <QLabel>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QUdpSocket>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// "Sync PDFs" in the Window menu makes the transfer window once and shows the same one again.
TEST(TransferWindow, SyncPDFsMakesTheWindowOnceAndKeepsIt) {
    // Beacons stay on loopback, on a port of this test's own.
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    qputenv("LUMETRA_PEER_BROADCAST", "127.255.255.255");
    qputenv("LUMETRA_PEER_PORT", QByteArray::number(probe.localPort()));

    app::MainWindow window;
    QAction* item = window.menuAction("showTransferMediaWindow");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Sync PDFs"));
    EXPECT_EQ(window.controller().transferMediaWindow(), nullptr);

    item->trigger();
    QWidget* made = window.controller().transferMediaWindow();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->windowTitle(), QStringLiteral("Sync PDFs"));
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

} // namespace

#include "app/shell/MainWindow.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibrarySplitViewController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/LibraryWindowController.h"
#include "app/window/PapersTableModel.h"
#include "app/window/PapersTableView.h"

#include "platform/defaults/UserDefaults.h"

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Column = app::PapersTableModel::Column;

constexpr int patience = 5000;

QHeaderView& header(app::MainWindow& window) {
    return *window.controller().libraryViewController()->libraryTableView()->horizontalHeader();
}

QSplitter& splitView(app::MainWindow& window) {
    return *window.controller().splitViewController()->splitView();
}

// What the user leaves (the window's frame and maximised state, the split view's panes, the
// papers table's widths, order and sort) is in the settings file when the window goes, and the
// next library window, as the next run's, opens that way.
TEST(LibraryWindowState, TheNextWindowOpensAsTheLastWasLeft) {
    // The state left here would shape every later library window of this process.
    const auto forget = [] {
        for (const char* key : {"Window Frame LibraryWindow fix", "PapersTable", "Library"})
            platform::UserDefaults::standard().removeObject(QString::fromLatin1(key));
    };
    forget();
    const std::shared_ptr<void> forgetAfterwards(nullptr, [forget](void*) { forget(); });
    QApplication::setQuitOnLastWindowClosed(false);
    int authorsWidth = 0;
    {
        app::MainWindow first;
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        // Within the test screen (800 by 600), where a restored frame is not moved or shrunk.
        first.resize(720, 540);
        QCoreApplication::processEvents();
        QSplitter& split = splitView(first);
        // The divider dragged as a user drags it.
        QWidget* handle = split.handle(1);
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from + QPoint(60, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(60, 0));
        header(first).resizeSection(Column::Authors, 251);
        authorsWidth = header(first).sectionSize(Column::Authors);
        header(first).moveSection(header(first).visualIndex(Column::Journal), 0);
        first.controller().libraryViewController()->libraryTableView()->sortByColumn(
            Column::Published, Qt::DescendingOrder);
        first.showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return first.isMaximized(); }, patience));
        first.close();
    }
    platform::UserDefaults::standard().sync();
    const platform::UserDefaults onDisk(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/Lumetra/Lumetra.conf"));
    for (const char* key : {"Window Frame LibraryWindow fix", "PapersTable", "Library"})
        EXPECT_TRUE(onDisk.data(QString::fromLatin1(key))) << key;

    app::MainWindow next;
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
    EXPECT_TRUE(QTest::qWaitFor([&] { return next.isMaximized(); }, patience));
    EXPECT_EQ(header(next).sectionSize(Column::Authors), authorsWidth);
    EXPECT_EQ(header(next).visualIndex(Column::Journal), 0);
    EXPECT_EQ(header(next).sortIndicatorSection(), Column::Published);
    EXPECT_EQ(header(next).sortIndicatorOrder(), Qt::DescendingOrder);
    // The papers are in that order, not the first run's by title.
    EXPECT_EQ(next.controller().libraryViewController()->libraryArrayController().sortDescriptors(),
              (QList<platform::SortDescriptor>{
                  platform::SortDescriptor(QStringLiteral("publicationDate"), false)}));
    next.close();
    QApplication::setQuitOnLastWindowClosed(true);
}

// A first run's window fits the screen (the test screen is 800 by 600).
TEST(LibraryWindowState, AFirstWindowFitsTheScreen) {
    const QString frame = QStringLiteral("Window Frame LibraryWindow fix");
    platform::UserDefaults::standard().removeObject(frame);
    {
        app::MainWindow window;
        const QSize screen = QGuiApplication::primaryScreen()->availableSize();
        EXPECT_LE(window.width(), screen.width());
        EXPECT_LE(window.height(), screen.height());
    }
    platform::UserDefaults::standard().removeObject(frame);
}

// At 1,600 pixels the papers table shows every column whole with no sideways scroll, the title
// taking what the others leave.
TEST(LibraryWindowState, AtSixteenHundredPixelsEveryColumnFits) {
    platform::UserDefaults::standard().removeObject(QStringLiteral("PapersTable"));
    platform::UserDefaults::standard().removeObject(QStringLiteral("Library"));
    QApplication::setQuitOnLastWindowClosed(false);
    app::MainWindow window;
    window.showNormal();
    window.resize(1600, 1000);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    app::PapersTableView& table = *window.controller().libraryViewController()->libraryTableView();
    EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0);
    const QFontMetrics metrics(table.font());
    EXPECT_GE(table.columnWidth(Column::Rating),
              metrics.horizontalAdvance(QString(5, QChar(0x2605))));
    EXPECT_GE(table.columnWidth(Column::Title), 200);
    window.close();
    QApplication::setQuitOnLastWindowClosed(true);
}

} // namespace

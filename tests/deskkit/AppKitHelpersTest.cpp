/*
 * Checks the deskkit helpers for alerts, drags, modifier keys, tab and table navigation, panels,
 * text selections, toolbar icons and window placement against real Qt widgets, so a QApplication
 * must exist before the tests run. Some state outlives a single test: the modifier source and any
 * alert still open, which is why the tests put the source back and wait for closed alerts to be
 * deleted. Where a helper blocks in a modal loop, the checks are queued on a zero timer beforehand
 * and run inside that loop.
 */
#include "deskkit/Alerts.h"
#include "deskkit/Drags.h"
#include "deskkit/ModifierKeys.h"
#include "deskkit/Navigation.h"
#include "deskkit/Panels.h"
#include "deskkit/TextViews.h"
#include "deskkit/Toolbar.h"
#include "deskkit/WindowHelpers.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

using namespace deskkit;

// Sends each row down both roads, the replaceable global source and the modifiers carried by a key
// event, which have to agree. Qt's Control modifier counts as command and its Meta modifier as
// control. For example, Control with Keypad reports command alone, since the keypad bit belongs to
// none of the four keys.
TEST(ModifierKeys, HeldKeysFollowTheOneMapping) {
    const struct {
        Qt::KeyboardModifiers held;
        bool shift, control, option, command;
    } cases[] = {
        {Qt::NoModifier, false, false, false, false},
        {Qt::ShiftModifier | Qt::AltModifier, true, false, true, false},
        {Qt::ControlModifier, false, false, false, true},
        {Qt::MetaModifier, false, true, false, false},
        {Qt::ControlModifier | Qt::KeypadModifier, false, false, false, true},
    };
    for (const auto& c : cases) {
        // The lambda refers to a row of the local table, so it must not be called after the test
        // returns.
        setModifierSource([&] { return c.held; });
        EXPECT_EQ(shiftKeyIsDown(), c.shift) << c.held.toInt();
        EXPECT_EQ(controlKeyIsDown(), c.control) << c.held.toInt();
        EXPECT_EQ(optionKeyIsDown(), c.option) << c.held.toInt();
        EXPECT_EQ(commandKeyIsDown(), c.command) << c.held.toInt();

        const QKeyEvent event(QEvent::KeyPress, Qt::Key_A, c.held);
        EXPECT_EQ(shiftKeyIsDown(event), c.shift);
        EXPECT_EQ(controlKeyIsDown(event), c.control);
        EXPECT_EQ(optionKeyIsDown(event), c.option);
        EXPECT_EQ(commandKeyIsDown(event), c.command);
    }
    // The source is shared by the whole process; left in place, it would read the table after its
    // stack frame is gone.
    resetModifierSource();
}

TEST(Alerts, InfoAlertHasTheMessageAndOnlyOK) {
    const auto alert = makeInfoAlert("Nothing to export");
    EXPECT_EQ(alert->text(), "Nothing to export");
    EXPECT_TRUE(alert->informativeText().isEmpty());
    // Has to hold before the next lines, which take the first button of the list.
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), "OK");
    EXPECT_EQ(alert->defaultButton(), alert->buttons().first());

    // The detail text is optional: left out it stays empty, as above, and when given it lands in
    // the informative text.
    EXPECT_EQ(makeInfoAlert("Done", QString("All saved"))->informativeText(), "All saved");
}

// A short alert is still wide enough for its title bar to show the application's name whole.
TEST(Alerts, AShortAlertIsWideEnoughForItsTitle) {
    const auto alert = makeInfoAlert("Backup Saved", QString("3 papers exported to a.json."));
    alert->show();
    EXPECT_GE(alert->width(), 360);
    alert->close();

    // A failure alert too, whose warning icon makes Qt lay the box out again.
    QPointer<QMessageBox> failure = showFailureAlert(
        "Unable to Compose E-mail", QString("No e-mail program could be started. Set up a "
                                            "default e-mail program for the desktop, then try "
                                            "again."));
    // Stops here on a null alert, because the next lines dereference it.
    ASSERT_TRUE(failure);
    EXPECT_GE(failure->width(), 360);
    failure->close();
    // A closed alert is deleted through the event loop, seen here as the QPointer turning null.
    // Waiting for it also keeps this alert from still being open when the next test starts.
    EXPECT_TRUE(QTest::qWaitFor([&failure] { return failure.isNull(); }));
}

// A second outcome with the same message while the first one's alert is open: the one alert tells
// the second in full, over an information or a warning icon, and runs no loop of its own.
TEST(Alerts, AnOpenAlertTellsTheLatestOutcome) {
    // Both functions go through the same steps; the icon is the one expected difference.
    for (const auto& [show, icon] : {std::pair(&showInfoAlert, QMessageBox::Information),
                                     std::pair(&showFailureAlert, QMessageBox::Warning)}) {
        QPointer<QMessageBox> first = show("Failed PDF Export", QString("a.pdf\nb.pdf"));
        ASSERT_TRUE(first);
        // Not modal, so the call returns with the alert still open and the second outcome can
        // arrive.
        EXPECT_FALSE(first->isModal());
        EXPECT_EQ(first->icon(), icon);
        // The text looks like markup on purpose: a label that guessed its format would swallow the
        // tag, so the plain text format is checked below.
        QMessageBox* second = show("Failed PDF Export", QString("<b>c.pdf"));
        EXPECT_EQ(second, first.data());
        EXPECT_EQ(second->informativeText(), "<b>c.pdf");
        // These are the object names Qt gives the labels inside a QMessageBox. The second label
        // exists because the alert has informative text.
        for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"})
            EXPECT_EQ(second->findChild<QLabel*>(name)->textFormat(), Qt::PlainText) << name;
        // Laid out again on the next turn, as wide as before.
        EXPECT_TRUE(QTest::qWaitFor([second] { return second->width() >= 360; }))
            << second->width();
        QPointer<QMessageBox> other = show("Other", std::nullopt); // another message, another alert
        EXPECT_NE(other.data(), first.data());
        // Opening the other alert must leave the text of the first one as it was.
        EXPECT_EQ(first->informativeText(), "<b>c.pdf");
        first->close();
        other->close();
        // Both must be gone before the next pass, which uses the same messages and could otherwise
        // be handed an alert from this one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull() && other.isNull(); }));
    }
}

// An outcome that comes while a modal window is open (a file chooser's loop runs) is shown as
// that window's transient, which the window manager keeps above it and Qt lets answer while it
// waits, instead of under it until it is closed; closing the chooser does not take the alert
// with it.
TEST(Alerts, AnOutcomeWhileAModalWindowIsOpenShowsOverIt) {
    // Held by pointer so that it can be destroyed halfway through, while the alert is still open.
    auto chooser = std::make_unique<QFileDialog>();
    // Qt's own widget dialog has a window handle in this process, which the alert's transient
    // parent can be compared with.
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    QPointer<QMessageBox> alert;
    QWindow* transientParent = nullptr;
    // Queued before exec() blocks, so it runs in the chooser's own loop, the moment at which the
    // outcome arrives.
    QTimer::singleShot(0, [&] {
        // Rejects the chooser on each way out of the lambda, including the early return of a
        // failed ASSERT; otherwise exec() would go on waiting and the test would hang.
        const auto leave = qScopeGuard([&] { chooser->reject(); });
        ASSERT_EQ(QApplication::activeModalWidget(), chooser.get());
        alert = showInfoAlert("No Duplicates Found");
        ASSERT_TRUE(alert);
        // Read while the chooser is still open and compared once exec() has returned.
        transientParent = alert->windowHandle()->transientParent();
        // As a child of the chooser the alert would be deleted along with it; the transient link
        // gives the stacking without that ownership.
        EXPECT_FALSE(chooser->isAncestorOf(alert));
    });
    chooser->exec();
    EXPECT_EQ(transientParent, chooser->windowHandle());
    // Destroys the chooser for good, a harder case than merely closing it; the alert has to stay
    // on the screen.
    chooser.reset();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    alert->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 5000));
}

TEST(Alerts, ModalInfoAlertReturnsOnceClosed) {
    QString shown;
    // The call below blocks until the box is closed, so the click that closes it has to be queued
    // first.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Copied out here, because the box is not to be relied on once the blocking call has
        // returned.
        shown = box->text();
        box->buttons().first()->click();
    });
    showModalInfoAlert("Hello");
    EXPECT_EQ(shown, "Hello");
}

// Cancel is added after Delete, so the test also shows that a later button does not take over as
// the default.
TEST(Alerts, DeleteButtonIsDestructiveAndDefaultWhenFirst) {
    QMessageBox alert;
    QPushButton* remove = addDeleteButton(alert);
    addButton(alert, "Cancel", QMessageBox::RejectRole);
    EXPECT_EQ(remove->text(), "Delete");
    EXPECT_EQ(alert.buttonRole(remove), QMessageBox::DestructiveRole);
    EXPECT_EQ(alert.defaultButton(), remove);
}

// Walks through no tabs, one tab and three tabs. With a single tab the advance from 0 lands on 0
// again; with three it goes 0, 1, 2 and back to 0.
TEST(TabNavigation, AdvanceWrapsToTheFirstTab) {
    QTabWidget tabs;
    // With no tab Qt's current index is -1, which the helper reports as no value at all.
    EXPECT_EQ(indexOfSelectedTabViewItem(tabs), std::nullopt);
    advanceTabIndex(tabs); // no tab: nothing happens
    EXPECT_EQ(tabs.currentIndex(), -1);

    tabs.addTab(new QWidget, "One");
    advanceTabIndex(tabs);
    EXPECT_EQ(indexOfSelectedTabViewItem(tabs), 0);

    tabs.addTab(new QWidget, "Two");
    tabs.addTab(new QWidget, "Three");
    advanceTabIndex(tabs);
    EXPECT_EQ(tabs.currentIndex(), 1);
    advanceTabIndex(tabs);
    EXPECT_EQ(tabs.currentIndex(), 2);
    advanceTabIndex(tabs);
    EXPECT_EQ(tabs.currentIndex(), 0);
}

namespace {
// A table with many more rows than its small view can show, so that there is something to scroll.
// The view is declared after the model and so is destroyed before the model it points to.
struct Table {
    QStandardItemModel model{200, 3};
    QTableView view;
    Table() {
        // The model takes ownership of the items.
        for (int row = 0; row < model.rowCount(); ++row)
            for (int column = 0; column < model.columnCount(); ++column)
                model.setItem(row, column, new QStandardItem(QString("row %1").arg(row)));
        view.setModel(&model);
        view.resize(300, 200);
        // Shown so that the rows are laid out and the scroll bars have their ranges before a test
        // scrolls.
        view.show();
    }
    // The row under the vertical middle of the viewport, or -1 when no row lies there.
    int rowAtMiddle() const { return view.rowAt(view.viewport()->height() / 2); }
};
} // namespace

TEST(TableNavigation, CentreRowPutsTheRowInTheMiddleAtTheLeftEdge) {
    Table table;
    // Starts at the far right, so that the return to the left edge can be seen.
    table.view.horizontalScrollBar()->setValue(table.view.horizontalScrollBar()->maximum());
    centreRow(table.view, 120, false);
    // One row of tolerance, as the middle may fall close to the border between two rows.
    EXPECT_NEAR(table.rowAtMiddle(), 120, 1);
    EXPECT_EQ(table.view.horizontalScrollBar()->value(), 0);

    table.view.setCurrentIndex(table.model.index(60, 1));
    scrollToSelectedRow(table.view, true, false);
    EXPECT_NEAR(table.rowAtMiddle(), 60, 1);
    // Row 500 does not exist in a model of 200 rows, so row 60 stays in the middle.
    centreRow(table.view, 500, false); // past the end: nothing moves
    EXPECT_NEAR(table.rowAtMiddle(), 60, 1);
    // Clearing the selection leaves the current index on row 60. The view staying at the top
    // therefore shows that the selection decides, not the current index.
    table.view.clearSelection(); // no selected row: nothing moves
    table.view.scrollToTop();
    scrollToSelectedRow(table.view, true, false);
    EXPECT_EQ(table.view.rowAt(0), 0);
}

// The image is as wide as the first column and one row high for each dragged row. With rows 30
// pixels high, three rows give 90 pixels and a hot spot at y = 60, the top of the lowest row, so
// the other two rise above the pointer. An empty list gives a null pixmap, and the hot spot
// argument may be left out.
TEST(TableNavigation, DragImageStacksTheRowsUpwardsFromThePointer) {
    Table table;
    QPoint hotSpot;
    const QPixmap image = firstColumnDragPixmap(table.view, {3, 1, 2}, &hotSpot);
    const QRect cell = table.view.visualRect(table.model.index(1, 0));
    const int rowHeight = cell.height();
    EXPECT_EQ(image.height(), 3 * rowHeight);
    EXPECT_EQ(image.width(), cell.width());
    EXPECT_EQ(hotSpot, QPoint(0, 2 * rowHeight));
    EXPECT_TRUE(firstColumnDragPixmap(table.view, {}).isNull());
}

// Positions count UTF-16 units: the emoji takes 0 and 1, the blank 2, "fatigue" 3 to 9, the
// paragraph break 10 and "second" 11 to 16. The range 8 to 13 therefore holds "ue", the break and
// "se", and the break has to come out as a newline although Qt's cursor gives U+2029 there.
TEST(TextViews, SelectedStringCountsUtf16Units) {
    QTextEdit view;
    view.setPlainText(QString::fromUtf8("😀 fatigue\nsecond"));
    QTextCursor cursor = view.textCursor();
    const struct {
        int start, end;
        QString expected;
    } cases[] = {
        {3, 10, "fatigue"}, // after the emoji's two units and a blank
        {0, 2, QString::fromUtf8("😀")},
        {11, 17, "second"}, // the tail, to the very end
        {8, 13, "ue\nse"},  // across the paragraph break
        {5, 5, ""},
    };
    for (const auto& c : cases) {
        // A plain setPosition moves the anchor too; the second call keeps it and so spans the
        // selection.
        cursor.setPosition(c.start);
        cursor.setPosition(c.end, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        EXPECT_EQ(selectedString(view), c.expected) << c.start;
    }

    // This emoji is two surrogate pairs around a joiner, 2 + 1 + 2 = 5 units, so after the blank
    // the word starts at 6.
    QPlainTextEdit plain;
    plain.setPlainText(QString::fromUtf8("👩‍🔬 notes"));
    QTextCursor plainCursor = plain.textCursor();
    plainCursor.setPosition(6);
    plainCursor.setPosition(11, QTextCursor::KeepAnchor);
    plain.setTextCursor(plainCursor);
    EXPECT_EQ(selectedString(plain), "notes");
}

// Tells two results apart: no links gives an empty list, while a malformed link gives no value.
TEST(Drags, DraggedUrlsKeepOrderAndKind) {
    QMimeData data;
    EXPECT_EQ(draggedURLs(data), QList<QUrl>());
    data.setUrls({QUrl::fromLocalFile("/tmp/a b.pdf"), QUrl("https://example.org/x")});
    EXPECT_EQ(draggedURLs(data),
              (QList<QUrl>{QUrl::fromLocalFile("/tmp/a b.pdf"), QUrl("https://example.org/x")}));
    // The first link is valid, but the unclosed bracket spoils the second, and one bad link
    // discards the whole list.
    data.setData("text/uri-list", "https://example.org/ok\r\nhttp://[broken\r\n");
    EXPECT_EQ(draggedURLs(data), std::nullopt);
}

TEST(Toolbar, HighlightTintsAndRestoresTheIcon) {
    // An action without an icon has nothing to tint and must not gain one.
    QAction bare("Bare");
    setHighlighted(bare, true);
    EXPECT_TRUE(bare.icon().isNull());

    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::black);
    const QIcon plain(pixmap);
    QAction action(plain, "Notes");
    setHighlighted(action, true);
    const QImage tinted = action.icon().pixmap(16, 16).toImage();
    // The icon is plain black, so a high red value in its middle can only come from the tint.
    EXPECT_GT(qRed(tinted.pixel(8, 8)), 200);
    // Highlighting twice must not store the tinted icon as the one to restore.
    setHighlighted(action, true);
    setHighlighted(action, false);
    // Equal cache keys mean that the very icon given at the start is back, not a redrawn likeness.
    EXPECT_EQ(action.icon().cacheKey(), plain.cacheKey());
}

TEST(WindowHelpers, WidgetsWithoutAWindowAndSingleScreens) {
    QWidget widget;
    // The widget was not shown yet, so it has no native window to test the pointer against.
    EXPECT_FALSE(mouseCurrentlyInBounds(widget));

    // The next check holds for a single screen only: there is no other screen to come from, so the
    // widget stays where it is.
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    widget.setGeometry(40, 50, 300, 200);
    moveWindowToMainScreen(widget, 10, 10);
    EXPECT_EQ(widget.geometry(), QRect(40, 50, 300, 200));

    QPalette dark;
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    EXPECT_TRUE(isDarkMode(dark));
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    EXPECT_FALSE(isDarkMode(light));
    EXPECT_FALSE(machineName().isEmpty());
}

// A new window goes over the middle of the active window, and never past the screen's edge.
TEST(WindowHelpers, APlacedWindowLiesWhollyOnTheScreen) {
    // The area left over by panels and docks, which can be smaller than the screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* name;
        QRect active; // none when null
        QSize size;
    } cases[] = {
        {"no active window", {}, {300, 200}},
        {"over an active window", {100, 100, 400, 300}, {200, 100}},
        {"active window low on the screen", {0, area.height() - 100, 300, 300}, {300, 250}},
        {"taller than the screen", {}, {200, area.height() * 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Local to the loop, so that one row's active window is gone before the next row begins.
        QWidget active;
        if (!c.active.isNull()) {
            active.setGeometry(c.active);
            active.show();
            QApplication::setActiveWindow(&active);
            // Placement depends on the active window, so activation has to be complete before the
            // window is placed.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
        }
        QWidget window;
        window.resize(c.size);
        placeOnScreen(window);
        // A window not yet shown has no measured frame, so the style's title bar height stands for
        // it, added to the height below.
        const int titleBar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
        EXPECT_TRUE(area.contains(window.geometry().adjusted(0, 0, 0, titleBar)))
            << window.geometry().x() << "," << window.geometry().y() << " "
            << window.geometry().width() << "x" << window.geometry().height();
        // The one row where the window is sure to fit over the middle. The view makes this compare
        // characters, not pointers.
        if (c.name == std::string_view("over an active window")) {
            EXPECT_EQ(window.geometry().adjusted(0, 0, 0, titleBar).center(),
                      active.frameGeometry().center());
        }
    }
}

TEST(Panels, MessageShowsAboveTheFilesNotAsTheTitle) {
    QFileDialog panel(nullptr, "Export PDFs");
    QLabel* message = setPanelMessage(panel, "Choose where to move the orphaned PDF files.");
    panel.show();
    // Positions are compared below, so the layout has to be done first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    EXPECT_EQ(message->text(), "Choose where to move the orphaned PDF files.");
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(panel.windowTitle(), "Export PDFs");
    // The splitter holds the places and the folder's files.
    const auto* files = panel.findChild<QWidget*>("splitter");
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(files->isVisible());
    // The label's lower edge has to lie above the top of the splitter. Both are mapped to the
    // panel, as their own coordinates may belong to different parents.
    EXPECT_LT(message->mapTo(&panel, QPoint()).y() + message->height(),
              files->mapTo(&panel, QPoint()).y());
}

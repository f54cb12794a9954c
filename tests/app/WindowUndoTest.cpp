// Undo and Redo pressed in the library window (Ctrl+Z and Redo's key) as the user meets them: the
// tag sidebar's counts follow, and an edit of the notes is one step. Also the sidebar following a
// change that no notification announces: a child context's merge (an import, a peer).
#include "Library.h"

#include "app/detail/DetailTabViewController.h"
#include "app/detail/PaperTagUpdate.h"
#include "app/detail/SummaryViewController.h"
#include "app/shell/MainWindow.h"
#include "app/stack/CoreDataStack.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibrarySplitViewController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/LibraryWindowController.h"
#include "app/window/PapersTableView.h"
#include "app/window/TagsArrayController.h"
#include "app/window/TagsTableModel.h"
#include "app/window/TagsViewController.h"
#include "common/SettingsKeys.h"
#include "common/TagSidebarTexts.h"
#include "deskkit/RatingIndicator.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/UndoManager.h"

#include <QApplication>
#include <QKeySequence>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

namespace {

constexpr int patience = 10000;

// The count the sidebar shows for the tag; "-" when the tag is not listed.
QString shownCount(app::TagsViewController& sidebar, const app::Tag* tag) {
    const int row = int(sidebar.arrayController().arrangedObjects().indexOf(tag));
    if (row < 0) return QStringLiteral("-");
    return sidebar.model().index(row, app::TagsTableModel::Count).data().toString();
}

void resetSidebarSettings() {
    for (const QString& key :
         {common::settings::tagCountScope(), common::settings::tagCountFilter()})
        platform::UserDefaults::standard().removeObject(key);
}

// The program's library window over its view context, with an undo manager as the program
// gives it. What a test makes there is deleted at the end, so no later test finds it.
class WindowUndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        QCoreApplication::sendPostedEvents();
        resetSidebarSettings();
        hadUndoManager = view.undoManager() != nullptr;
        if (!hadUndoManager) view.setUndoManager(std::make_unique<platform::UndoManager>());
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override {
        if (window) window->hide();
        window.reset();
        for (platform::ManagedObject* object : std::as_const(made))
            if (object && !object->isDeleted()) view.deleteObject(object);
        view.processPendingChanges();
        view.undoManager()->removeAllActions();
        if (!hadUndoManager) view.setUndoManager(nullptr);
        QApplication::setQuitOnLastWindowClosed(true);
        QCoreApplication::sendPostedEvents();
    }

    app::Paper* paper(const QString& title) {
        auto* added = view.insertObject<app::Paper>(app::Paper::entityName());
        added->setTitle(title);
        made << added;
        return added;
    }
    app::Tag* tag(const QString& label) {
        auto* added = view.insertObject<app::Tag>(app::Tag::entityName());
        added->setLabel(label);
        made << added;
        return added;
    }
    // What was made so far is the library the window opens on; nothing of it can be undone.
    void openWindow() {
        view.processPendingChanges();
        view.undoManager()->removeAllActions();
        window = std::make_unique<app::MainWindow>();
        window->resize(1400, 900);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->rearrangeObjects();
        table()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([this] { return table()->hasFocus(); }, patience));
    }
    app::TagsViewController& sidebar() {
        return *window->controller().splitViewController()->tagsViewController();
    }
    app::SummaryViewController& summary() {
        return *window->controller().splitViewController()->detailView()->summaryViewController();
    }
    QWidget* table() { return window->controller().libraryViewController()->libraryTableView(); }
    // An edit's undo group closes when its turn of the event loop ends.
    static void endTurn() {
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // Keys as the user presses them, with the focus in the papers table.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(table(), key, modifiers);
        endTurn();
    }
    bool sidebarShows(const app::Tag* tag, const QString& count) {
        return QTest::qWaitFor([&] { return shownCount(sidebar(), tag) == count; }, patience);
    }

    platform::ManagedObjectContext& view =
        app::CoreDataStack::shared().persistentContainer().viewContext();
    bool hadUndoManager = false;
    QList<platform::ManagedObject*> made;
    std::unique_ptr<app::MainWindow> window;
};

} // namespace

// Tag a paper "cardio", Ctrl+Z: the sidebar no longer counts it; Redo counts it again.
TEST_F(WindowUndoTest, TheTagSidebarFollowsUndoAndRedo) {
    app::Tag* cardio = tag(QStringLiteral("cardio"));
    cardio->addPapersObject(paper(QStringLiteral("Heart rate variability in ME/CFS")));
    app::Paper* resting = paper(QStringLiteral("Resting heart rate after exertion"));
    openWindow();
    ASSERT_TRUE(sidebarShows(cardio, QStringLiteral("1")))
        << shownCount(sidebar(), cardio).toStdString();

    app::updateTags(*resting, {QStringLiteral("cardio")}); // as the Summary tab's field does
    endTurn();
    ASSERT_TRUE(sidebarShows(cardio, QStringLiteral("2")))
        << shownCount(sidebar(), cardio).toStdString();

    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(resting->tagSet().isEmpty());
    EXPECT_TRUE(sidebarShows(cardio, QStringLiteral("1")))
        << shownCount(sidebar(), cardio).toStdString();
    // Redo's key as the platform has it (Ctrl+Shift+Z on the desktops, Ctrl+Y elsewhere).
    QTest::keySequence(table(), QKeySequence(QKeySequence::Redo));
    endTurn();
    EXPECT_EQ(resting->tagSet().size(), 1);
    EXPECT_TRUE(sidebarShows(cardio, QStringLiteral("2")))
        << shownCount(sidebar(), cardio).toStdString();
}

// A notes edit is one step: the first Ctrl+Z takes the text back (the paper stays opened), the
// second the tag given before it.
TEST_F(WindowUndoTest, ANotesEditIsOneUndoStep) {
    app::Paper* shown = paper(QStringLiteral("Sleep after exertion"));
    openWindow();
    window->select(*shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary().paper() == shown; }, patience));

    app::updateTags(*shown, {QStringLiteral("sleep")});
    made << shown->tagSet().value(0);
    endTurn();
    summary().toggleNotesTab();
    QPlainTextEdit* notes = summary().notesEditingView();
    ASSERT_TRUE(QTest::qWaitFor([notes] { return notes->hasFocus(); }, patience));
    QTest::keyClicks(notes, "- rested");
    endTurn();
    table()->setFocus(Qt::OtherFocusReason); // the edit ends: the notes are written
    endTurn();
    ASSERT_EQ(shown->supplementaryData()->notes(), QStringLiteral("- rested"));
    const std::optional<QDateTime> opened = shown->supplementaryData()->lastOpened();
    ASSERT_TRUE(opened);

    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown->supplementaryData()->notes(), std::nullopt);
    EXPECT_EQ(shown->supplementaryData()->lastOpened(), opened);
    EXPECT_EQ(shown->sortedTagLabels(), QStringList{QStringLiteral("sleep")});
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown->sortedTagLabels(), QStringList());
    EXPECT_EQ(shown->supplementaryData()->lastOpened(), opened);
}

// The Edit menu opened and closed while there was nothing to undo: Ctrl+Z still undoes the edit
// made after it, and Redo's key redoes it.
TEST_F(WindowUndoTest, UndoAndRedoKeysActAfterTheEditMenuWasOpened) {
    app::Paper* shown = paper(QStringLiteral("Orthostatic intolerance"));
    openWindow();
    window->select(*shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary().paper() == shown; }, patience));
    endTurn();
    view.undoManager()->removeAllActions();

    QTest::keyClick(window.get(), Qt::Key_E, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget(); }, patience));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, patience));
    QTest::keyClick(window->menuBar(), Qt::Key_Escape);
    const QAction* undo = window->menuBar()->actions().at(1)->menu()->actions().at(0);
    ASSERT_FALSE(undo->isEnabled()); // as the menu showed it, with nothing to undo
    // As the window manager does once the menu is gone.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    deskkit::RatingIndicator& stars = *summary().ratingControl();
    const auto star = [&stars](int level) {
        for (int x = 0; x < stars.width(); ++x)
            if (stars.levelAt(x) == level) return QPoint(x + 2, stars.height() / 2);
        return QPoint();
    };
    QTest::mouseClick(&stars, Qt::LeftButton, {}, star(3));
    endTurn();
    ASSERT_EQ(shown->supplementaryData()->rating(), 3);

    table()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([this] { return table()->hasFocus(); }, patience));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown->supplementaryData()->rating(), 0);
    // Redo's key as the platform has it (Ctrl+Shift+Z on the desktops, Ctrl+Y elsewhere).
    QTest::keySequence(table(), QKeySequence(QKeySequence::Redo));
    endTurn();
    EXPECT_EQ(shown->supplementaryData()->rating(), 3);
}

// A child context's save (an import, a restore, a peer's papers) reaches the counts though it
// posts nothing.
TEST_F(Library, TheTagSidebarFollowsAChildContextsMerge) {
    resetSidebarSettings();
    app::Tag* cardio = tag(QStringLiteral("cardio"));
    cardio->addPapersObject(paper(QStringLiteral("Heart rate variability")));
    app::Paper* resting = paper(QStringLiteral("Resting heart rate"));
    context->save();
    app::LibraryArrayController papers(context);
    papers.setUp();
    papers.updateTags();
    app::TagsViewController sidebar(context, &papers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownCount(sidebar, cardio) == "1"; }, patience));

    auto child = context->newChildContext();
    child->setAutomaticallyMergesChangesFromParent(true);
    child->performAndWait([&] {
        auto* inChild = dynamic_cast<app::Tag*>(child->existingObject(cardio->objectID()));
        auto* paperInChild = dynamic_cast<app::Paper*>(child->existingObject(resting->objectID()));
        ASSERT_TRUE(inChild && paperInChild);
        inChild->addPapersObject(paperInChild);
        child->save();
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownCount(sidebar, cardio) == "2"; }, patience))
        << shownCount(sidebar, cardio).toStdString();
}

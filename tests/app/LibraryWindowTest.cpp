/*
 * Drives a real library window over a small set of papers and checks what the user would see: the
 * rows, the selection, the menus, the toolbar, the status line and the detail pane. Most tests
 * share a fixture that puts a LibraryWindowController into a QMainWindow; they act through keys,
 * clicks, menu actions or posted notifications, then read the result back from the table or the
 * array controller. Edits to the papers reach the table once the context has processed its pending
 * changes, and many follow-ups run a turn of the event loop later, so the order of edit,
 * processing and waiting matters. The user defaults, the notification centre and the clipboard
 * belong to the whole process, which is why tests that write settings take their keys out again.
 * The last test does without a window and checks the setup offered at first launch.
 */
#include "FilterLibrary.h"

#include "app/detail/DetailTabViewController.h"
#include "app/import/PubMedImporter.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"
#include "app/shell/PapersTableWiring.h"
#include "app/text/ClipboardFavoritesStore.h"
#include "app/window/FilterMenus.h"
#include "app/window/JournalButton.h"
#include "app/window/JournalButtonDelegate.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibrarySplitViewController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/LibraryWindowController.h"
#include "app/window/MenuUpdater.h"
#include "app/window/PaperCellActions.h"
#include "app/window/PaperCellButtonsDelegate.h"
#include "app/window/PapersTableModel.h"
#include "app/window/PapersTableView.h"
#include "app/window/TagsArrayController.h"
#include "app/window/TagsViewController.h"

#include "common/NotesTexts.h"
#include "common/NotificationNames.h"
#include "common/PapersTableTexts.h"
#include "common/SettingsKeys.h"
#include "common/WindowTexts.h"
#include "deskkit/HighlightingButton.h"
#include "deskkit/ModifierKeys.h"
#include "deskkit/RatingIndicator.h"
#include "deskkit/ResponderChain.h"
#include "hostkit/ImportStatusViewModel.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using app::LibraryWindowController;
using app::PapersTableModel;
namespace notification = common::notification;

namespace {

// Each test gets its own window and controller over the papers of FilterLibrary. The helpers go to
// the controller anew at each call and hold nothing, so they must not be used after a test has
// reset the controller.
class LibraryWindowTest : public FilterLibrary {
public:
    LibraryWindowTest() {
        // Each test's table starts as a first run's does, not as another test's window left it.
        platform::UserDefaults::standard().removeObject(common::settings::papersTable());
        // The stored table state has to be gone by now, as it is removed for the sake of the table
        // this line creates.
        controller = std::make_unique<LibraryWindowController>(window, context);
        // A fixed size gives every test the same room for columns and panes; the tests that click
        // at points in cells and the one that sets pane widths depend on the layout.
        window.resize(1400, 700);
        window.show();
        // The window selects the first row half a second after it is made. Tests begin after
        // that, or on a busy machine it would land in the middle of one and undo its selection.
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return !library().libraryArrayController().selectionIndexes().isEmpty(); },
            5000));
    }
    // The controller goes while the window and the context it was given still stand. A test may
    // already have reset it, in which case this second reset does nothing.
    ~LibraryWindowTest() override { controller.reset(); }

    app::LibraryViewController& library() { return *controller->libraryViewController(); }
    app::PapersTableView& table() { return *library().libraryTableView(); }
    PapersTableModel& model() { return library().model(); }

    // The titles the table shows, top to bottom, read through the view's model.
    QStringList shown() {
        // Reading through the table's own model tells what the view has to show, so a row that the
        // array controller holds but the model does not pass on would be noticed.
        QStringList found;
        for (int row = 0; row < table().model()->rowCount(); ++row)
            found << table().model()->index(row, PapersTableModel::Title).data().toString();
        return found;
    }
    // The titles of the rows the table shows selected.
    QStringList selectedInTable() {
        QStringList found;
        for (const QModelIndex& index :
             table().selectionModel()->selectedRows(PapersTableModel::Title))
            found << index.data().toString();
        // Selected rows come in the order of the selection's ranges, which need not be the order
        // on screen. Sorting makes the result comparable with a fixed list.
        found.sort();
        return found;
    }

    // The journal button open over the hovered row, when there is one.
    app::JournalButton* journalButton() {
        // Buttons that were closed may still be children of the viewport, so hidden ones are
        // passed over. isHidden() is asked rather than isVisible(), which would also be false if
        // the window itself were not shown.
        for (auto* button : table().viewport()->findChildren<app::JournalButton*>())
            if (!button->isHidden()) return button;
        return nullptr;
    }

    // Declared before the controller, which refers to it, so that by the rules of member
    // destruction the window goes after it.
    QMainWindow window;
    std::unique_ptr<LibraryWindowController> controller;
};

} // namespace

// Follows one search through its life: typed in the title scope, kept while the scope moves to the
// journal, then deleted by key. Both the model's rows and the view's row count are checked.
TEST_F(LibraryWindowTest, TypingFiltersTheTableInTheChosenScope) {
    ASSERT_EQ(shown().size(), papers.size());
    EXPECT_EQ(controller->searchField()->placeholderText(), QStringLiteral("Title"));

    // The text is only the beginning of a word and in lower case, so the four titles found show
    // that a title matches on a part of it and without regard to case.
    QTest::keyClicks(controller->searchField(), QStringLiteral("fatig"));
    QStringList expected = {"Fatigue in ME/CFS", "Fatigue with ageing", "Nature of fatigue",
                            "Réseau fatigué"};
    QStringList found = shown();
    // The table has its own order. Sorting the copy lets the test compare which papers are shown
    // without depending on that order.
    found.sort();
    EXPECT_EQ(found, expected);
    // The view's rows follow the model's (the change reached the view, not only the model).
    EXPECT_EQ(table().verticalHeader()->count(), expected.size());

    // Moving to another scope keeps the text and searches that field instead.
    controller->searchField()->setText(QStringLiteral("Cell"));
    // The scope's enum value is used as the position in the menu, so the menu's items must stand
    // in the order of the SearchScope values.
    controller->searchScopeMenu()->actions().at(int(app::SearchScope::journal))->trigger();
    EXPECT_EQ(controller->searchField()->text(), QStringLiteral("Cell"));
    EXPECT_EQ(controller->searchField()->placeholderText(), QStringLiteral("Journal"));
    // The journal is matched whole: "Cell" finds Cell, whatever the case.
    found = shown();
    found.sort();
    EXPECT_EQ(found, (QStringList{"Ageing mice", "Cancer and ageing", "Cancer cells",
                                  "Exercise physiology", "Fatigue with ageing", "Réseau fatigué"}));

    // Clearing the field brings every paper back.
    controller->searchField()->selectAll();
    // With all the text selected, one Backspace empties the field as a user's edit does; QLineEdit
    // reports such an edit with textEdited, which setText() and clear() do not emit.
    QTest::keyClick(controller->searchField(), Qt::Key_Backspace);
    EXPECT_EQ(table().verticalHeader()->count(), papers.size());
}

// Reset works in two steps. With text in the field it clears the text and keeps the scope; called
// again with the field empty it puts the scope back to the title.
TEST_F(LibraryWindowTest, ResetClearsTextFirstAndScopeSecond) {
    controller->setSearchScope(int(app::SearchScope::notes));
    QTest::keyClicks(controller->searchField(), QStringLiteral("me/cfs"));
    // Makes sure that the search has narrowed the table. Otherwise the full count after the reset
    // would prove nothing.
    ASSERT_LT(shown().size(), papers.size());
    controller->resetSearch();
    EXPECT_EQ(controller->searchField()->text(), QString());
    EXPECT_EQ(controller->searchField()->placeholderText(), QStringLiteral("Notes"));
    EXPECT_EQ(shown().size(), papers.size());
    controller->resetSearch();
    EXPECT_EQ(controller->searchField()->placeholderText(), QStringLiteral("Title"));
    // The placeholder is only what the field says; the array controller's scope is what the search
    // uses, so both must have gone back.
    EXPECT_EQ(library().libraryArrayController().searchScope(), app::SearchScope::title);
}

TEST_F(LibraryWindowTest, SearchRequestsUseTheFirstScopeKeyWithText) {
    auto& centre = platform::NotificationCenter::defaultCenter();
    // Both an author and a journal are given, and the journal is taken. The author's text is
    // dropped, not combined with it.
    centre.post(notification::search(), {{notification::key::author(), QStringLiteral("Ro A")},
                                         {notification::key::journal(), QStringLiteral("Nature")}});
    EXPECT_EQ(controller->searchField()->text(), QStringLiteral("Nature"));
    EXPECT_EQ(controller->searchField()->placeholderText(), QStringLiteral("Journal"));
    EXPECT_EQ(library().libraryArrayController().predicates().journal, QStringLiteral("Nature"));

    // A value that is not text is no search request: the field keeps the journal from the request
    // before instead of being emptied.
    centre.post(notification::search(), {{notification::key::author(), 7}});
    EXPECT_EQ(controller->searchField()->text(), QStringLiteral("Nature"));
}

TEST_F(LibraryWindowTest, PaperSavedByAChildContextAppearsWithoutRefresh) {
    const qsizetype before = shown().size();
    // The paper is made in a child context, so it reaches the window's context by the child's save
    // alone. Nothing in the test tells the window to refresh.
    auto child = context->newChildContext();
    child->performAndWait([&] {
        auto* made = child->insertObject<app::Paper>(app::Paper::entityName());
        made->setTitle(QStringLiteral("Aardvark fatigue"));
        child->save();
    });
    // Handles the changes that the child's save pushed up now, instead of on a later turn, so the
    // rows can be checked at once.
    context->processPendingChanges();
    ASSERT_EQ(shown().size(), before + 1);
    // The new title begins with "Aa", which puts it before the others in the title order: it is
    // inserted at its sorted place, not added at the end.
    EXPECT_EQ(shown().first(), QStringLiteral("Aardvark fatigue"));
    EXPECT_EQ(table().verticalHeader()->count(), before + 1);
}

TEST_F(LibraryWindowTest, ChangedPaperRepaintsItsRow) {
    // The spy is set before the change, so the last signal it holds describes the repaint that the
    // change caused.
    QSignalSpy changed(&model(), &QAbstractItemModel::dataChanged);
    app::Paper* sleep = byTitle(QStringLiteral("Sleep"));
    // The rating sits on the paper's supplementary data, not on the paper itself, so the change
    // has to be traced back to the paper that owns it before a row can be repainted.
    sleep->supplementaryData()->setRating(4);
    context->processPendingChanges();
    ASSERT_FALSE(changed.isEmpty());
    const int row = int(library().libraryArrayController().arrangedObjects().indexOf(sleep));
    // The arguments of dataChanged are the top left and bottom right indexes. The test asks that
    // the paper's row lies between them, so a model that announces a wider range passes as well.
    const QModelIndex first = changed.last().at(0).toModelIndex();
    const QModelIndex last = changed.last().at(1).toModelIndex();
    EXPECT_LE(first.row(), row);
    EXPECT_GE(last.row(), row);
    // The rating cell's text has one character for each level, so a rating of 4 gives a text of
    // length 4.
    EXPECT_EQ(model().index(row, PapersTableModel::Rating).data().toString().size(), 4);
}

// Holds one selected paper through a sort and a search, then checks the two cases where many rows
// are selected: what the detail pane says, and how compactly the selection is stored.
TEST_F(LibraryWindowTest, SelectionSurvivesSortingAndSearching) {
    table().selectRow(int(library().libraryArrayController().arrangedObjects().indexOf(
        byTitle(QStringLiteral("Nature of fatigue")))));
    ASSERT_EQ(selectedInTable(), (QStringList{"Nature of fatigue"}));
    // One paper reaches the detail pane a turn or two later.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            return controller->splitViewController()->detailView()->paper() ==
                   byTitle(QStringLiteral("Nature of fatigue"));
        },
        5000));

    // A header click sorts by another column; the same paper stays selected and current, and
    // an index held on another paper's row (as a delegate or an editor holds one) follows it.
    const auto rowOf = [this](const QString& title) {
        return int(library().libraryArrayController().arrangedObjects().indexOf(byTitle(title)));
    };
    // Qt keeps a persistent index valid only if the model moves it along when its rows change
    // places. A model that reset itself on each sort would leave this one invalid, and would lose
    // the selection too.
    const QPersistentModelIndex held =
        model().index(rowOf(QStringLiteral("Ageing mice")), PapersTableModel::Journal);
    // Setting the indicator stands for the click on a header: the table sorts when the indicator
    // changes.
    table().horizontalHeader()->setSortIndicator(PapersTableModel::Authors, Qt::DescendingOrder);
    // Makes sure that the rows really changed places, since checks on what follows a move would
    // hold trivially if nothing had moved.
    ASSERT_NE(shown().first(), QStringLiteral("Ageing mice"));
    EXPECT_EQ(selectedInTable(), (QStringList{"Nature of fatigue"}));
    // The current index is kept apart from the selection in Qt, and keyboard movement starts from
    // it, so it has to follow the paper as well.
    EXPECT_EQ(table().currentIndex().row(), rowOf(QStringLiteral("Nature of fatigue")));
    ASSERT_TRUE(held.isValid());
    EXPECT_EQ(held.row(), rowOf(QStringLiteral("Ageing mice")));
    EXPECT_EQ(held.column(), PapersTableModel::Journal);

    // A search hides that paper: the index held on it goes.
    QTest::keyClicks(controller->searchField(), QStringLiteral("fatigue"));
    // "Ageing mice" does not contain the text, so its row is removed and the index becomes invalid
    // instead of pointing at whichever paper took its place.
    EXPECT_FALSE(held.isValid());
    EXPECT_EQ(selectedInTable(), (QStringList{"Nature of fatigue"}));
    const auto selected = library().selectedPapers();
    // selectedPapers() returns an optional, so it is checked before it is read.
    ASSERT_TRUE(selected);
    EXPECT_EQ(*selected, (QList<app::Paper*>{byTitle(QStringLiteral("Nature of fatigue"))}));

    // Two selected: the detail pane says so on the next turn.
    table().selectAll();
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            return controller->splitViewController()
                       ->detailView()
                       ->noSelectionView()
                       ->label()
                       ->text() == QStringLiteral("Multiple Selection");
        },
        5000));

    // Every paper selected and sorted: the table holds its rows as one range, not a range a
    // row, which Qt compares pairwise with the next selection (minutes at 100,000 papers).
    controller->searchField()->clear();
    // clear() emits no textEdited, and the key makes the field emit returnPressed. The counts
    // below are compared with the table's own row count, so they hold for any number of rows.
    QTest::keyClick(controller->searchField(), Qt::Key_Return);
    table().selectAll();
    for (const int column : {PapersTableModel::Rating, PapersTableModel::Title}) {
        table().horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
        EXPECT_EQ(table().selectionModel()->selectedRows().size(), table().model()->rowCount());
        // selection() counts ranges while selectedRows() counts rows: twelve adjoining rows are
        // twelve of the one and one of the other.
        EXPECT_EQ(table().selectionModel()->selection().size(), 1);
    }
}

// Keys that come faster than the window can show them, as a held key's repeats come to a busy
// window, are joined: each moves the selection at once, and the follow-up (the detail pane, the
// toolbar) runs once for all that were waiting, showing where the last one left the selection.
TEST_F(LibraryWindowTest, KeysFasterThanTheWindowAreJoinedAndTheDetailShowsTheLastRow) {
    app::DetailTabViewController& detail = *controller->splitViewController()->detailView();
    table().setFocus();
    table().selectRow(0);
    // The first row's follow-up has to be over before the spy below is made, or it would be
    // counted with those of the keys.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return detail.paper() == library().arrangedPaper(0); }, 5000));
    QSignalSpy followUps(&library(), &app::LibraryViewController::selectionFollowUp);
    // postEvent() takes ownership of the events, so they are created with new and not deleted
    // here. They stay in the queue until the event loop runs, which lets several keys wait
    // together.
    const auto press = [this](int times, Qt::KeyboardModifiers modifiers) {
        // Posted together, as the window system hands over the keys that waited.
        for (int i = 0; i < times; ++i)
            QCoreApplication::postEvent(&table(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, modifiers));
    };

    // Five Down keys from row 0 end at row 5. None has been handled when this returns; the wait
    // below delivers them.
    press(5, Qt::NoModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail.paper() == library().arrangedPaper(5); }, 5000))
        << (detail.paper() ? detail.paper()->description().toStdString() : "no paper");
    // Table, array controller and detail pane are compared for the same row, as each holds its own
    // idea of the selection and joining the keys must not let one of them fall behind.
    EXPECT_EQ(table().currentIndex().row(), 5);
    EXPECT_EQ(library().libraryArrayController().selectionIndexes(), QList<int>{5});
    EXPECT_EQ(selectedInTable(), QStringList{shown().at(5)});
    // Five keys, one follow-up. A follow-up for each key would still end with the right paper in
    // the pane, so only this count shows that they were joined.
    EXPECT_EQ(followUps.size(), 1);
    EXPECT_TRUE(controller->sharingToolbarItem()->isEnabled());

    // Extended with Shift: four rows, and the pane says so once.
    press(3, Qt::ShiftModifier);
    const QLabel& status = *detail.noSelectionView()->label();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.text() == "Multiple Selection"; }, 5000));
    // Shift keeps row 5 as the anchor, and three more keys reach row 8, which makes the rows 5, 6,
    // 7 and 8.
    EXPECT_EQ(library().libraryArrayController().selectionIndexes(), (QList<int>{5, 6, 7, 8}));
    EXPECT_EQ(table().currentIndex().row(), 8);
    // The spy still holds the follow-up of the first burst, so two means one more for the three
    // Shift keys.
    EXPECT_EQ(followUps.size(), 2);
    // With several rows selected the pane holds no paper at all, so nothing in it can act on the
    // one shown before.
    EXPECT_EQ(detail.paper(), nullptr);
}

TEST_F(LibraryWindowTest, SelectingAHiddenPaperClearsTheSearch) {
    QTest::keyClicks(controller->searchField(), QStringLiteral("sleep"));
    app::Paper* hidden = byTitle(QStringLiteral("Cancer cells"));
    // The paper has no row while the search hides it, so the search must be cleared before a row
    // can be selected. Every paper comes back, not just this one.
    controller->select(*hidden);
    EXPECT_EQ(controller->searchField()->text(), QString());
    EXPECT_EQ(shown().size(), papers.size());
    EXPECT_EQ(selectedInTable(), (QStringList{"Cancer cells"}));
}

// Return opens the whole selection or nothing: ten selected papers open ten, while eleven open
// none rather than the first ten.
TEST_F(LibraryWindowTest, ReturnOpensAtMostTenPapers) {
    QList<app::Paper*> opened;
    // The handler takes the place of really opening a paper and records which ones were asked for.
    library().setOpenHandler([&](app::Paper& paper) { opened << &paper; });
    // One line of the table below: how many rows are selected, which key is pressed, and how many
    // papers must then have been handed to the open handler.
    struct Case {
        int selected;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int opened;
    };
    // The keypad's Enter is another key, which the table passes on.
    const Case cases[] = {{1, Qt::Key_Return, Qt::NoModifier, 1},
                          {10, Qt::Key_Return, Qt::NoModifier, 10},
                          {11, Qt::Key_Return, Qt::NoModifier, 0},
                          {1, Qt::Key_Enter, Qt::KeypadModifier, 0}};
    for (const Case& c : cases) {
        // The list and the selection carry over from one case to the next unless they are cleared
        // here, since the rows below are added to whatever is selected.
        opened.clear();
        table().clearSelection();
        for (int row = 0; row < c.selected; ++row)
            table().selectionModel()->select(model().index(row, 0), QItemSelectionModel::Select |
                                                                        QItemSelectionModel::Rows);
        // Checks that the library sees the rows just selected, so a wrong count of opened papers
        // cannot come from the selection.
        ASSERT_EQ(library().selectedPapers()->size(), c.selected);
        QTest::keyClick(&table(), c.key, c.modifiers);
        EXPECT_EQ(opened.size(), c.opened) << c.selected << " selected";
    }
}

// The indicator and the rating filter are tied both ways: a click sets the filter, and the filter
// then sets the indicator on a later turn.
TEST_F(LibraryWindowTest, RatingIndicatorFiltersAndFollowsTheFilter) {
    deskkit::RatingIndicator* rating = controller->ratingLevelIndicator();
    // Half the width falls in the middle of the third of five equal levels, which spans from four
    // to six tenths, so the click asks for a rating of 3.
    QTest::mouseClick(rating, Qt::LeftButton, {}, QPoint(rating->sizeHint().width() * 5 / 10, 5));
    EXPECT_EQ(library().libraryArrayController().predicates().rating, qint16(3));
    QCoreApplication::processEvents(); // the indicator follows on the next turn
    EXPECT_EQ(rating->value(), 3);
    // The indicator has a fill colour of its own while it filters and an invalid one otherwise, so
    // the colour tells whether a rating filter is on.
    EXPECT_TRUE(rating->fillColor().isValid());
    // Clicking the current level clears it.
    QTest::mouseClick(rating, Qt::LeftButton, {}, QPoint(rating->sizeHint().width() * 5 / 10, 5));
    // The predicate is an optional. Clearing it leaves it empty, which is not the same as a filter
    // on the rating 0.
    EXPECT_FALSE(library().libraryArrayController().predicates().rating);
    QCoreApplication::processEvents();
    EXPECT_EQ(rating->value(), 0);
    EXPECT_FALSE(rating->fillColor().isValid());
}

TEST_F(LibraryWindowTest, SplitViewKeepsPaneLimits) {
    using Split = app::LibrarySplitViewController;
    // Widgets 0 and 2 are the tags and the detail pane; the table between them takes up what their
    // limits leave.
    QSplitter* split = controller->splitViewController()->splitView();
    window.layout()->activate(); // the splitter has its width before its panes are moved
    // The panes' widths as laid out (sizes() tells the asked-for sizes, not the kept ones).
    const auto widths = [&] {
        return QList<int>{split->widget(0)->width(), split->widget(2)->width()};
    };
    // Asks for too little on the left and too much on the right, so the tags stop at their minimum
    // and the detail pane at its maximum. The next call swaps the two to reach the other limits.
    split->setSizes({100, 600, 900});
    EXPECT_EQ(widths(), (QList<int>{Split::tagsMinimumWidth, Split::detailMaximumWidth}));
    split->setSizes({900, 600, 100});
    EXPECT_EQ(widths(), (QList<int>{Split::tagsMaximumWidth, Split::detailMinimumWidth}));
}

// Goes through the whole filter menu. Triggering an item must change the predicates in one step,
// with one notification, mark the item and leave the right number of papers; triggering it again
// must undo that.
TEST_F(LibraryWindowTest, EachFilterItemFiltersOnceAndChecksItself) {
    app::FilterMenus& menus = *controller->filterMenus();
    app::LibraryArrayController& arrayController = library().libraryArrayController();
    QList<QString> posted;
    // The registration is tied to this object, which ends with the test. Declared after the list
    // that the callback fills, it goes before that list does.
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, notification::searchPredicatesUpdated(),
        [&](const platform::Notification& n) { posted << n.name; });
    const auto checked = [&] {
        // The marks are brought up to date before they are read, so they tell the present
        // predicates and not those of the last time the menu was opened.
        menus.updateFilterMenu();
        QList<int> tags;
        for (QAction* item : menus.filterMenu()->actions())
            if (item->isChecked()) tags << item->data().toInt();
        return tags;
    };
    // The papers each item leaves, counted from the library's rows; read in the last year
    // depends on today's date and leaves some of the two read papers.
    const int leaves[] = {1, 2, 10, 4, 8, 3, 9, 1, 2, 9, -1, 11, 11, 2, 1, 1};
    // Adding a filter item without its expected count here stops the build instead of letting the
    // loop read past the array.
    static_assert(std::size(leaves) == app::FilterMenus::filterItemCount);
    // Tags count from 1 and the menu's actions from 0, so item 3 is action 2 and its count is
    // leaves[2].
    for (int tag = 1; tag <= app::FilterMenus::filterItemCount; ++tag) {
        // Each item starts from no filter at all, since filters that were left on would combine
        // with the next one and lower its count.
        arrayController.setPredicates({});
        // Cleared after the predicates are reset, so that a notification from the reset is not
        // counted as one of the item's.
        posted.clear();
        menus.filterMenu()->actions().at(tag - 1)->trigger();
        EXPECT_EQ(posted.size(), 1) << "item " << tag;
        // Read in the last year also turns the read filter on.
        EXPECT_EQ(checked(), tag == 11 ? QList<int>({2, 11}) : QList<int>({tag})) << "item " << tag;
        // -1 marks the item whose count depends on the date; for it the test asks for two papers
        // at most. The other counts agree among themselves: 2 read and 10 unread make up the
        // twelve papers.
        if (leaves[tag - 1] >= 0)
            EXPECT_EQ(shown().size(), leaves[tag - 1]) << "item " << tag;
        else
            EXPECT_LE(shown().size(), 2) << "item " << tag;
        menus.filterMenu()->actions().at(tag - 1)->trigger();
        // Turning item 11 off does not take back the read filter that it had switched on, so item
        // 2 stays marked. With any other item nothing is left.
        EXPECT_EQ(checked(), tag == 11 ? QList<int>({2}) : QList<int>()) << "item " << tag;
    }
    // Unread replaces read: one check mark of the two.
    arrayController.setPredicates({});
    // Two items that exclude each other are triggered one after the other, without clearing
    // between them as the loop does.
    menus.filterMenu()->actions().at(1)->trigger();
    menus.filterMenu()->actions().at(2)->trigger();
    EXPECT_EQ(checked(), QList<int>({3}));
}

// An item's position in the rating menu equals its level, with item 0 for no rating filter.
// Exactly one item is marked at each step.
TEST_F(LibraryWindowTest, RatingMenuSetsAndMarksTheLevel) {
    app::FilterMenus& menus = *controller->filterMenus();
    const auto checkedLevels = [&] {
        menus.updateRatingMenu();
        QList<int> levels;
        for (QAction* item : menus.ratingMenu()->actions())
            if (item->isChecked()) levels << item->data().toInt();
        return levels;
    };
    EXPECT_EQ(checkedLevels(), QList<int>({0}));
    menus.ratingMenu()->actions().at(4)->trigger();
    EXPECT_EQ(library().libraryArrayController().predicates().rating, qint16(4));
    EXPECT_EQ(checkedLevels(), QList<int>({4}));
    menus.ratingMenu()->actions().at(0)->trigger();
    // Level 0 empties the optional instead of storing a 0, yet the menu marks item 0 for it.
    EXPECT_FALSE(library().libraryArrayController().predicates().rating);
    EXPECT_EQ(checkedLevels(), QList<int>({0}));
}

TEST_F(LibraryWindowTest, SharingItemFollowsASelectionOfOneToFifteen) {
    // Selects the first rows one at a time and then runs the follow-up directly, so the toolbar
    // can be read without waiting a turn.
    const auto selectRows = [&](int count) {
        table().clearSelection();
        for (int row = 0; row < count; ++row)
            table().selectionModel()->select(model().index(row, 0), QItemSelectionModel::Select |
                                                                        QItemSelectionModel::Rows);
        library().refreshForSelection();
    };
    // Sixteen papers are needed for the limit.
    for (int i = 0; i < 5; ++i)
        paper(QStringLiteral("Extra %1").arg(i));
    // The added papers become rows here, which they must be before the test can select sixteen.
    context->processPendingChanges();
    ASSERT_GE(shown().size(), 16);
    // The two sides of each limit: 0 and 1 at the lower end, 15 and 16 at the upper.
    for (const auto& [count, enabled] : {std::pair{0, false}, {1, true}, {15, true}, {16, false}}) {
        selectRows(count);
        EXPECT_EQ(controller->sharingToolbarItem()->isEnabled(), enabled) << count << " selected";
    }
}

TEST_F(LibraryWindowTest, ReadAndRatingColumnsFollowTheirSettings) {
    auto& defaults = platform::UserDefaults::standard();
    // The two settings always get opposite values, so a column that listened to the other one's
    // key would be found out. The checks follow at once, without a turn of the event loop.
    defaults.set(common::settings::hideRating(), true);
    defaults.set(common::settings::hideRead(), false);
    EXPECT_TRUE(table().isColumnHidden(PapersTableModel::Rating));
    EXPECT_FALSE(table().isColumnHidden(PapersTableModel::Read));
    defaults.set(common::settings::hideRating(), false);
    defaults.set(common::settings::hideRead(), true);
    EXPECT_FALSE(table().isColumnHidden(PapersTableModel::Rating));
    EXPECT_TRUE(table().isColumnHidden(PapersTableModel::Read));
    // Removing the keys brings the defaults back, which is not the same as setting them to false,
    // and keeps later windows from opening with a column hidden.
    defaults.removeObject(common::settings::hideRead());
    defaults.removeObject(common::settings::hideRating());
}

namespace {

// The titles of the items a menu shows now (alternates hidden while Alt is up).
QStringList visibleTitles(const QMenu& menu) {
    QStringList titles;
    for (const QAction* item : menu.actions())
        if (item->isVisible() && !item->isSeparator()) titles << item->text();
    return titles;
}

} // namespace

TEST_F(LibraryWindowTest, RecentMenuListsTenOpenedPapersWithADOINewestFirst) {
    app::MenuUpdater& updater = *controller->menuUpdater();
    updater.updateRecentMenu();
    // A menu without papers still has one entry, a disabled one that says so.
    ASSERT_EQ(updater.recentMenu()->actions().size(), 1);
    EXPECT_EQ(updater.recentMenu()->actions().first()->text(), QStringLiteral("No Items"));
    EXPECT_FALSE(updater.recentMenu()->actions().first()->isEnabled());

    // Twelve papers opened a minute apart, the last one opened first; the latest has no DOI.
    const QDateTime start(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    // Holds the papers in the order the menu must list them, filled in the same loop that gives
    // them their times.
    QStringList expected;
    // Paper 0 is opened at 9:12 and paper 11 at 9:01. Paper 0 has no DOI and drops out, which
    // leaves eleven for ten places, so paper 11, the oldest, goes too and papers 1 to 10 remain.
    for (int i = 0; i < 12; ++i) {
        app::Supplementary* data = papers[i]->supplementaryData();
        data->setLastOpened(start.addSecs(60 * (12 - i)));
        data->setDoi(i == 0 ? std::nullopt : std::optional(QStringLiteral("10.1/%1").arg(i)));
        if (i >= 1 && i <= 10) expected << *papers[i]->title();
    }
    context->processPendingChanges();
    updater.updateRecentMenu();
    EXPECT_EQ(visibleTitles(*updater.recentMenu()), expected);

    // The 120-character title is cut at a word boundary to at most 80.
    papers[1]->setTitle(QString(60, u'a') + u' ' + QString(59, u'b'));
    updater.updateRecentMenu();
    // Paper 1 is the first entry, as the newest with a DOI. The sixty letters before the space
    // survive the cut whole, while the word after it would end at 120.
    EXPECT_EQ(visibleTitles(*updater.recentMenu()).first().left(60), QString(60, u'a'));
    EXPECT_LE(visibleTitles(*updater.recentMenu()).first().size(), 80);

    // The item selects its paper through "Select_Paper"; its alternate opens the paper.
    QList<app::Paper*> opened;
    library().setOpenHandler([&](app::Paper& paper) { opened << &paper; });
    // Each paper has two actions next to each other, the entry at an even place and its alternate
    // at the following odd one. Places 2 and 3 are therefore both for the second entry, papers[2].
    const QList<QAction*> items = updater.recentMenu()->actions();
    items.at(2)->trigger();
    EXPECT_EQ(selectedInTable(), (QStringList{*papers[2]->title()}));
    items.at(3)->trigger();
    EXPECT_EQ(opened, (QList<app::Paper*>{papers[2]}));

    // Ctrl held in the opening menu turns every entry into its open-PDF alternate; Alt, which
    // opens menus here, does not.
    for (const auto& [modifier, alternates] :
         {std::pair(Qt::AltModifier, false), std::pair(Qt::ControlModifier, true)}) {
        // Replaces the keyboard as the source of the modifiers, so the test can hold a key that
        // nobody presses.
        deskkit::setModifierSource([modifier] { return Qt::KeyboardModifiers(modifier); });
        // Emitting the signal by hand runs what the menu does on opening without putting a popup
        // on the screen.
        emit updater.recentMenu()->aboutToShow();
        const QList<QAction*> shown = updater.recentMenu()->actions();
        // Ten entries with an alternate each make twenty actions; hiding one of a pair does not
        // take it out of the menu.
        ASSERT_EQ(shown.size(), 20);
        for (int row = 0; row < shown.size(); ++row)
            EXPECT_EQ(shown[row]->isVisible(), (row % 2 == 1) == alternates) << row;
        // Closing the menu puts the plain entries back, so the next round and any reader of the
        // menu start from the same state.
        emit updater.recentMenu()->aboutToHide();
        EXPECT_TRUE(shown.first()->isVisible());
    }
    // The source is shared by the whole process, so the keyboard is put back for the tests that
    // come after.
    deskkit::resetModifierSource();
}

TEST_F(LibraryWindowTest, PaperMenuShowsTheSelectionsReadPriorityAndOpenAccess) {
    app::MenuUpdater& updater = *controller->menuUpdater();
    // A check item shows three states: set for none of the selected papers, for all of them, or
    // for some.
    enum State { Off, On, Mixed };
    const auto state = [&](int tag) {
        // Mixed is asked first, because a QAction's checked flag has only two values and cannot
        // tell a mixed selection by itself.
        const QAction& item = *updater.paperItem(tag);
        return app::MenuUpdater::isMixed(item) ? Mixed : item.isChecked() ? On : Off;
    };
    struct Case {
        QStringList selected;
        State read, priority, openAccess;
    };
    // Read and priority show a mixed state where the papers differ, but open access does not:
    // "Exercise physiology" alone is On, and with a paper that is not open access the item is Off.
    const Case cases[] = {
        {{}, Off, Off, Off},
        {{"Fatigue in ME/CFS"}, On, Off, Off},
        {{"Fatigue in ME/CFS", "Nature of fatigue"}, Mixed, Off, Off},
        {{"Exercise physiology"}, Off, On, On},
        {{"Exercise physiology", "IL-6 after exercise"}, Mixed, Mixed, Off},
    };
    for (const Case& c : cases) {
        QList<platform::ManagedObject*> selection;
        for (const QString& title : c.selected)
            selection << byTitle(title);
        // The selection is set in the array controller, by paper and not by row, so the cases do
        // not depend on the table's order.
        library().libraryArrayController().setSelectedObjects(selection);
        updater.updatePaperMenu();
        EXPECT_EQ(state(1), c.read) << c.selected.join(", ").toStdString();
        EXPECT_EQ(state(2), c.priority) << c.selected.join(", ").toStdString();
        EXPECT_EQ(state(3), c.openAccess) << c.selected.join(", ").toStdString();
    }
}

TEST_F(LibraryWindowTest, TemplateMenusMarkTheCurrentFavouriteAndChooseAnother) {
    app::MenuUpdater& updater = *controller->menuUpdater();
    auto& defaults = platform::UserDefaults::standard();
    const auto checked = [](const QMenu& menu) {
        QStringList found;
        for (const QAction* item : menu.actions())
            if (item->isChecked()) found << item->text();
        return found;
    };
    // Saving an empty list makes sure that no favourite from elsewhere is left, so both menus must
    // come out empty.
    app::ClipboardFavoritesStore::save({});
    updater.updateTemplateMenu();
    updater.updateAlternateTemplateMenu();
    EXPECT_TRUE(updater.templateMenu()->actions().isEmpty());
    EXPECT_TRUE(updater.alternateTemplateMenu()->actions().isEmpty());

    app::ClipboardFavoritesStore::save({{QUuid::createUuid(), "Short", "{{TITLE}}"},
                                        {QUuid::createUuid(), "Cite", "{{AUTHORS}} {{YEAR}}"}});
    // The setting holds the template's text, not the favourite's name or id. The menu finds the
    // current favourite by comparing that text, which here is the one labelled "Short".
    defaults.set(common::settings::copyTemplate(), QStringLiteral("{{TITLE}}"));
    updater.updateTemplateMenu();
    EXPECT_EQ(visibleTitles(*updater.templateMenu()), (QStringList{"Short", "Cite"}));
    EXPECT_EQ(checked(*updater.templateMenu()), QStringList{"Short"});
    updater.templateMenu()->actions().at(1)->trigger();
    EXPECT_EQ(defaults.string(common::settings::copyTemplate()),
              QStringLiteral("{{AUTHORS}} {{YEAR}}"));
    // The marks are set when the menu is updated, so after the choice above it has to be updated
    // again before "Cite" can show as checked.
    updater.updateTemplateMenu();
    EXPECT_EQ(checked(*updater.templateMenu()), QStringList{"Cite"});

    // The alternate menu writes its own key and leaves the other alone.
    updater.updateAlternateTemplateMenu();
    updater.alternateTemplateMenu()->actions().at(0)->trigger();
    EXPECT_EQ(defaults.string(common::settings::copyAlternateTemplate()),
              QStringLiteral("{{TITLE}}"));
    EXPECT_EQ(defaults.string(common::settings::copyTemplate()),
              QStringLiteral("{{AUTHORS}} {{YEAR}}"));
    // All three keys are removed, as the next test to copy a paper or open these menus would
    // otherwise find this test's templates.
    defaults.removeObject(common::settings::copyTemplate());
    defaults.removeObject(common::settings::copyAlternateTemplate());
    defaults.removeObject(common::settings::clipboardFavorites());
}

// A title or a label holding "&" shows it, instead of marking the next letter as a shortcut.
TEST_F(LibraryWindowTest, RecentAndTemplateMenusShowAmpersandsAsWritten) {
    app::MenuUpdater& updater = *controller->menuUpdater();
    papers[0]->setTitle(QStringLiteral("R&D of fatigue"));
    // A paper needs both a DOI and a time of opening to be listed in the recent menu, so both are
    // given.
    papers[0]->supplementaryData()->setDoi(QStringLiteral("10.1/rd"));
    papers[0]->supplementaryData()->setLastOpened(QDateTime::currentDateTimeUtc());
    context->processPendingChanges();
    updater.updateRecentMenu();
    const QList<QAction*> recent = updater.recentMenu()->actions();
    ASSERT_EQ(recent.size(), 2); // the item and its alternate
    // An action's icon text is its text with the shortcut marks taken out. A plain "R&D" would
    // come back as "RD"; only a doubled ampersand comes back as "R&D".
    for (const QAction* item : recent)
        EXPECT_EQ(item->iconText(), QStringLiteral("R&D of fatigue"));

    app::ClipboardFavoritesStore::save({{QUuid::createUuid(), "Q&A", "{{TITLE}}"}});
    updater.updateTemplateMenu();
    updater.updateAlternateTemplateMenu();
    for (QMenu* menu : {updater.templateMenu(), updater.alternateTemplateMenu()}) {
        // There is one favourite, so each menu must hold one action; the check stands before
        // first(), which needs a list that is not empty.
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().first()->iconText(), QStringLiteral("Q&A"));
    }
    platform::UserDefaults::standard().removeObject(common::settings::clipboardFavorites());
}

// Ctrl decides between acting on the paper and filtering to its journal. With Ctrl, Alt turns
// opening into downloading, Shift chooses Sci-Hub and Meta PMC, and Shift wins when both are held.
// Without Ctrl the choice is the filter, which has no target.
TEST(PaperCellActions, ModifierKeysChooseTheAction) {
    using A = app::PaperCellAction;
    using T = app::PaperCellTarget;
    // Command is Ctrl, Option Alt, Control Meta.
    const struct {
        Qt::KeyboardModifiers keys;
        app::PaperCellChoice choice;
    } cases[] = {
        {Qt::ControlModifier, {A::open, T::journal}},
        {Qt::ControlModifier | Qt::MetaModifier, {A::open, T::pmc}},
        {Qt::ControlModifier | Qt::ShiftModifier, {A::open, T::sciHub}},
        {Qt::ControlModifier | Qt::AltModifier, {A::download, T::journal}},
        {Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier,
         {A::download, T::sciHub}},
        {Qt::AltModifier, {A::filterToJournal, T::none}},
        {Qt::ShiftModifier, {A::filterToJournal, T::none}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::cellActionForModifiers(c.keys), c.choice) << int(c.keys);
}

// Checks the two ways to a journal command, by menu and by modified click, first on the cell as
// the table paints it and then on the button that opens under the pointer. Both must give the same
// results.
TEST_F(LibraryWindowTest, JournalButtonShowsItsMenuOrRunsTheModifiedClick) {
    QStringList ran;
    // Makes a command that writes down its name and the paper's title. The name is copied into it,
    // while the list is shared by all of them.
    const auto record = [&ran](const char* name) {
        return [&ran, name](app::Paper& paper) {
            ran << QString::fromLatin1(name) + u' ' + *paper.title();
        };
    };
    app::JournalButtonDelegate& buttons = library().journalButtons();
    buttons.setCommands({record("open"), record("pmc"), record("scihub"), record("download"),
                         record("download-pmc"), record("download-scihub")});
    QStringList menuItems;
    QAction* toRun = nullptr;
    // Takes the place of showing the menu, which would wait for a user. It notes the entries, with
    // those that are disabled marked, and triggers one of them as a choice would.
    buttons.setMenuPresenter([&](QMenu& menu, const QPoint&) {
        for (QAction* item : menu.actions())
            if (!item->isSeparator())
                menuItems << item->text() +
                                 (item->isEnabled() ? QString() : QStringLiteral(" (off)"));
        // Set back first, since an action remembered from an earlier menu may no longer exist.
        toRun = nullptr;
        for (QAction* item : menu.actions())
            if (item->text() == QStringLiteral("Open PMC Page")) toRun = item;
        if (toRun) toRun->trigger();
    });
    const int row = shown().indexOf(QStringLiteral("Cytokines"));
    ASSERT_GE(row, 0);
    const QModelIndex cell = model().index(row, PapersTableModel::Journal);
    // Eight pixels in from the left is on the journal's text, and two from the right edge is
    // beyond it. The two points lie in the same cell, so what differs is the text and not the
    // column.
    const QPoint onText = table().visualRect(cell).topLeft() + QPoint(8, 5);
    const QPoint pastText = table().visualRect(cell).topRight() + QPoint(-2, 5);

    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, onText);
    // The paper has no PDF link yet, so the journal download is listed but disabled, while the PMC
    // and Sci-Hub downloads are offered.
    EXPECT_EQ(menuItems, (QStringList{"Open Journal Page", "Open PMC Page", "Open Sci-Hub Page",
                                      "Download PDF from Journal (off)", "Download PDF from PMC",
                                      "Download PDF from Sci-Hub", "Filter to Journal"}));
    EXPECT_EQ(ran, QStringList{"pmc Cytokines"});

    ran.clear();
    // The modified click goes straight to its command: no menu is shown, and the download runs
    // although its menu entry is disabled at this point.
    QTest::mouseClick(table().viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier,
                      onText);
    EXPECT_EQ(ran, QStringList{"download Cytokines"});
    // Beside the journal's text the click is the table's own.
    ran.clear();
    menuItems.clear();
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, pastText);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(menuItems.isEmpty());
    // Proof that the click beside the text reached the table, which selected the row as it does
    // for any cell.
    EXPECT_EQ(selectedInTable(), QStringList{"Cytokines"});

    // With a PDF link the journal download is offered.
    byTitle(QStringLiteral("Cytokines"))->setPdfURL(QUrl(QStringLiteral("https://j.org/a.pdf")));
    // The list was emptied before the last click, so what it holds now comes from this menu. The
    // comparison takes whole entries, and one ending in " (off)" would not match.
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, onText);
    EXPECT_TRUE(menuItems.contains(QStringLiteral("Download PDF from Journal")));

    // Under the pointer the journal is a button of its own, which answers the same clicks.
    QMouseEvent move(QEvent::MouseMove, onText, table().viewport()->mapToGlobal(onText),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The move is what opens the button over the hovered row; until then the cell is painted and
    // no widget lies on it.
    QApplication::sendEvent(table().viewport(), &move);
    app::JournalButton* button = journalButton();
    ASSERT_NE(button, nullptr);
    ran.clear();
    menuItems.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(menuItems.size(), 7);
    EXPECT_EQ(ran, QStringList{"pmc Cytokines"});
    ran.clear();
    QTest::mouseClick(button, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(ran, QStringList{"open Cytokines"});
    // The row selected earlier is still the only one selected after the clicks on the button.
    EXPECT_EQ(selectedInTable(), QStringList{"Cytokines"});
}

// A journal's name is text: "R&D" takes no Alt+D from the window while the pointer rests on it.
TEST(JournalButton, TakesNoMnemonicFromTheJournalsName) {
    // Qt's buttons take the letter after a single ampersand as a shortcut, so this name as it
    // stands would claim Alt+D. The constructor and setJournal() are two ways in, and both are
    // tried.
    app::JournalButton button(QStringLiteral("R&D Quarterly"), {});
    EXPECT_TRUE(button.shortcut().isEmpty());
    button.setJournal(QStringLiteral("Arts & Letters &Co"));
    EXPECT_TRUE(button.shortcut().isEmpty());
}

// The pointer goes onto the journal, over to the title, back again and out of the table. After
// each step the hovered row and the button must agree: either both are there or neither is.
TEST_F(LibraryWindowTest, TheJournalButtonShowsThePointingHandOnlyWhileThePointerIsOnIt) {
    app::JournalButtonDelegate& buttons = library().journalButtons();
    const int row = shown().indexOf(QStringLiteral("Cytokines"));
    ASSERT_GE(row, 0);
    const QPoint onJournal =
        table().visualRect(model().index(row, PapersTableModel::Journal)).topLeft() + QPoint(8, 5);
    const QPoint onTitle =
        table().visualRect(model().index(row, PapersTableModel::Title)).topLeft() + QPoint(8, 5);
    // Sent, not QTest::mouseMove, which sends nothing when the cursor is already there.
    const auto moveTo = [this](QPoint point) {
        // No mouse button is held in this event, so the table sees a pointer that hovers and not a
        // drag.
        QMouseEvent move(QEvent::MouseMove, point, table().viewport()->mapToGlobal(point),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(table().viewport(), &move);
    };
    QWidget& viewport = *table().viewport();
    const struct {
        std::function<void()> step;
        // The row that must be hovered after the step, or -1 for none.
        int hovered;
    } steps[] = {
        {[&] { moveTo(onJournal); }, row},
        {[&] { moveTo(onTitle); }, -1},
        {[&] { moveTo(onJournal); }, row},
        {[&] {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(&viewport, &leave);
         },
         -1},
    };
    for (const auto& s : steps) {
        s.step();
        EXPECT_EQ(buttons.hoveredRow(), s.hovered);
        // The hovered row's journal is a highlighting button, with the pointing hand over it.
        app::JournalButton* button = journalButton();
        // Stops the test if only one of the two is there, so the next line skips just the steps
        // where no button is expected.
        ASSERT_EQ(button != nullptr, s.hovered >= 0);
        if (!button) continue;
        EXPECT_TRUE(qobject_cast<deskkit::HighlightingButton*>(button));
        EXPECT_EQ(button->text(), QStringLiteral("Preprints and more"));
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
        // A widget's geometry is given in its parent's coordinates, here the viewport's, and the
        // point on the journal was worked out in the same ones.
        EXPECT_TRUE(button->geometry().contains(onJournal));
    }
}

TEST_F(LibraryWindowTest, TitleCellButtonsShowTheRowsLinksOrNotes) {
    using Button = app::PaperCellButtonsDelegate::Button;
    QList<app::Paper*> opened, notes;
    library().setOpenHandler([&](app::Paper& paper) { opened << &paper; });
    library().setNotesHandler([&](const QList<app::Paper*>& papers) { notes << papers; });
    app::DetailTabViewController& detail = *controller->splitViewController()->detailView();
    // Another paper than the one clicked below is selected, so that a click that changes the
    // selection can be told from one that leaves it alone.
    controller->select(*byTitle(QStringLiteral("Cytokines")));
    QApplication::processEvents();
    // Asks the delegate itself where a button lies, with an option set up like the one the view
    // paints with, so the test follows the layout instead of repeating its numbers.
    const auto at = [this](const QString& title, Button button) {
        const QModelIndex cell = model().index(shown().indexOf(title), PapersTableModel::Title);
        QStyleOptionViewItem option;
        option.initFrom(table().viewport());
        option.widget = &table();
        option.rect = table().visualRect(cell);
        return app::PaperCellButtonsDelegate::buttonRect(option, button).center();
    };
    app::PaperCellButtonsDelegate& buttons = library().cellButtons();
    const QPoint notesOfFatigue = at(QStringLiteral("Fatigue in ME/CFS"), Button::notes);
    // Sent, not QTest::mouseMove: that moves the cursor, which sends nothing when an earlier
    // test left the cursor on this point.
    QMouseEvent move(QEvent::MouseMove, notesOfFatigue,
                     table().viewport()->mapToGlobal(notesOfFatigue), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(table().viewport(), &move);
    EXPECT_EQ(buttons.hoveredRow(), shown().indexOf(QStringLiteral("Fatigue in ME/CFS")));

    // Notes: that paper's notes, the selection left alone.
    platform::LogCapture log;
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, notesOfFatigue);
    EXPECT_EQ(notes, QList<app::Paper*>{byTitle(QStringLiteral("Fatigue in ME/CFS"))});
    EXPECT_EQ(selectedInTable(), QStringList{"Cytokines"});
    // The log writes the title with a hyphen where the paper has a slash.
    EXPECT_TRUE(log.contains(QStringLiteral("Show notes for [\"Fatigue in ME-CFS\"]")));
    // A double click on a button is the button's, never the table's open.
    QTest::mouseDClick(table().viewport(), Qt::LeftButton, {}, notesOfFatigue);
    QTest::mouseRelease(table().viewport(), Qt::LeftButton, {}, notesOfFatigue);
    // Neither the click nor the double click on the notes button has opened the paper.
    EXPECT_TRUE(opened.isEmpty());

    // Links: the row alone selected, then its Links tab.
    const QPoint linksOfFatigue = at(QStringLiteral("Fatigue in ME/CFS"), Button::links);
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, linksOfFatigue);
    // Lets the follow-up of the selection run, so the detail pane has the paper and the tab before
    // they are checked.
    QApplication::processEvents();
    EXPECT_EQ(selectedInTable(), QStringList{"Fatigue in ME/CFS"});
    EXPECT_EQ(detail.tabView()->currentIndex(),
              int(app::DetailTabViewController::DetailTabIndex::links));
    EXPECT_EQ(detail.paper(), byTitle(QStringLiteral("Fatigue in ME/CFS")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("Select row %1").arg(shown().indexOf(QStringLiteral("Fatigue in ME/CFS")))));
    EXPECT_TRUE(log.contains(QStringLiteral("Show links")));

    // A click that wanders off the button and back is still the button's: the table, which
    // saw neither its press nor its release, must not take the moves for a drag-selection (it
    // would still be selecting at the next click, which would then select a range).
    const QModelIndex cytokines =
        model().index(shown().indexOf(QStringLiteral("Cytokines")), PapersTableModel::Title);
    const QPoint onCytokines = table().visualRect(cytokines).topLeft() + QPoint(6, 6);
    // The row under the middle of this movement is another paper's. Had the table taken part, the
    // selection would have stretched there or moved.
    QTest::mousePress(table().viewport(), Qt::LeftButton, {}, linksOfFatigue);
    QTest::mouseMove(table().viewport(), onCytokines);
    QTest::mouseMove(table().viewport(), linksOfFatigue);
    QTest::mouseRelease(table().viewport(), Qt::LeftButton, {}, linksOfFatigue);
    EXPECT_EQ(selectedInTable(), QStringList{"Fatigue in ME/CFS"});

    // Away from the buttons the click is the table's own.
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, onCytokines);
    // This is also the check on the movement above: a table still in a drag-selection would answer
    // this click with a range instead of one row.
    EXPECT_EQ(selectedInTable(), QStringList{"Cytokines"});
    QEvent leave(QEvent::Leave);
    // Leaving the table takes the hover away, so no row keeps its buttons once the pointer is
    // gone.
    QApplication::sendEvent(table().viewport(), &leave);
    EXPECT_EQ(buttons.hoveredRow(), -1);
}

TEST_F(LibraryWindowTest, FindSelectsTheSearchTextOnTheNextTurn) {
    controller->searchField()->setText(QStringLiteral("fatigue"));
    table().setFocus();
    controller->focusSearchField();
    // The focus has not moved yet: the request is put off to the next turn. The table was given
    // the focus first so that this can be seen.
    EXPECT_NE(window.focusWidget(), controller->searchField());
    QApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), controller->searchField());
    EXPECT_EQ(controller->searchField()->selectedText(), QStringLiteral("fatigue"));

    // A controller gone before the turn leaves nothing behind to run.
    table().setFocus();
    controller->focusSearchField();
    // The request is still waiting when its controller goes. Processing the events next would run
    // it on a destroyed object if the request did not end with the controller.
    controller.reset();
    QApplication::processEvents();
}

TEST_F(LibraryWindowTest, FilteringToTheJournalSearchesItAndSkipsPapersWithoutOne) {
    int searches = 0;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(&observer, notification::search(),
                                                              [&](const auto&) { ++searches; });
    const app::PaperCellChoice filter{app::PaperCellAction::filterToJournal,
                                      app::PaperCellTarget::none};
    // A journal whose name only begins with the text is not that journal.
    paper(QStringLiteral("Organoids"))->setJournal(QStringLiteral("Cell Reports"));
    context->processPendingChanges();
    // "Sleep" has no journal, so the action posts no search at all, rather than one with an empty
    // text that would clear the filter.
    app::performCellAction(filter, *byTitle(QStringLiteral("Sleep")), {});
    EXPECT_EQ(searches, 0);
    // The commands are left empty here, as filtering goes through the search notification and
    // needs none of them.
    app::performCellAction(filter, *byTitle(QStringLiteral("Exercise physiology")), {});
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(controller->searchField()->text(), QStringLiteral("Cell"));
    EXPECT_EQ(controller->searchField()->placeholderText(), QStringLiteral("Journal"));
    // The table shows exactly the papers of that journal.
    QStringList found = shown();
    found.sort();
    // The paper from "Cell Reports" is not in the list, though its journal begins with the
    // searched text.
    EXPECT_EQ(found, (QStringList{"Ageing mice", "Cancer and ageing", "Cancer cells",
                                  "Exercise physiology", "Fatigue with ageing", "Réseau fatigué"}));
}

TEST_F(LibraryWindowTest, ImportCountersAndProgressFollowTheirNotifications) {
    auto& centre = platform::NotificationCenter::defaultCenter();
    hostkit::ImportStatusViewModel& status = library().importStatusViewModel();
    // A count in the notification adds that many; without one, or with one that is not a number,
    // it adds one. The three posts give 5 + 1 + 1 = 7.
    centre.post(notification::startedAnHTMLDownload(), {{notification::key::count(), 5}});
    centre.post(notification::startedAnHTMLDownload());
    centre.post(notification::startedAnHTMLDownload(), {{notification::key::count(), "x"}});
    EXPECT_EQ(status.htmlCount(), 7);
    // Eight finishes for seven starts. The counter stops at 0 instead of going to -1, so a finish
    // too many does not spoil the next count.
    for (int i = 0; i < 8; ++i)
        centre.post(notification::finishedAnHTMLDownload());
    EXPECT_EQ(status.htmlCount(), 0);
    centre.post(notification::startedParsingAPaper());
    centre.post(notification::startedAPDFDownload());
    EXPECT_EQ(std::pair(status.parsingCount(), status.pdfCount()), std::pair(1, 1));
    centre.post(notification::finishedParsingAPaper());
    centre.post(notification::finishedAPDFDownload());
    EXPECT_EQ(std::pair(status.parsingCount(), status.pdfCount()), std::pair(0, 0));

    QProgressBar& bar = *library().progressIndicator();
    QLabel& label = *library().progressLabel();
    namespace key = notification::key;
    // A bar whose minimum and maximum are both 0 is drawn by Qt as busy, which is why the maximum
    // tells the state here.
    centre.post(notification::updateProgress(),
                {{key::label(), QStringLiteral("Reading CSV")}, {key::indeterminate(), true}});
    EXPECT_EQ(label.text(), QStringLiteral("Reading CSV"));
    EXPECT_TRUE(label.isVisible());
    EXPECT_EQ(bar.maximum(), 0); // busy
    centre.post(notification::updateProgress(), {{key::indeterminate(), false}});
    EXPECT_FALSE(label.isVisible());
    EXPECT_FALSE(bar.isVisible()); // a stopped busy bar is not left spinning
    // This comes after a busy period, so the bar must get back a real range and show 3 of 10.
    centre.post(notification::updateProgress(), {{key::maximum(), 10}, {key::current(), 3}});
    EXPECT_EQ(std::pair(bar.value(), bar.maximum()), std::pair(3, 10));
    EXPECT_TRUE(label.isVisible());
    // A maximum of 0 ends the progress. It must not be passed on as it is, since a range of 0
    // would make the bar busy.
    centre.post(notification::updateProgress(), {{key::maximum(), 0}});
    EXPECT_FALSE(label.isVisible());
}

TEST_F(LibraryWindowTest, APubMedImportLeavesNoBusyBarBehind) {
    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("PMC-ids.csv"));
    // A header and a single row are enough to take the importer through all its stages.
    ASSERT_TRUE(testsupport::writeFile(
        csv, "Journal Title,ISSN,eISSN,Year,Volume,Issue,Page,DOI,PMCID,PMID,Manuscript Id,"
             "Release Date\nJ One,1,2,2011,1,1,1,10.1/none,PMC1,5,,live\n"));
    QStringList labels;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, notification::updateProgress(), [&](const platform::Notification& n) {
            // A notification without a label is noted as "-", so the closing one can be seen in
            // the list.
            labels << n.userInfo.value(notification::key::label(), QStringLiteral("-")).toString();
        });
    // The importer is a temporary that is gone at the end of this statement. The wait after it
    // allows for progress that is posted on later turns.
    app::PubMedImporter(csv, context).run(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return labels.size() == 3; }, 10000))
        << labels.join(' ').toStdString();
    // Two labelled stages and a closing post without a label. The closing one hides the bar and
    // the label but leaves the last text in place, as the checks below show.
    ASSERT_EQ(labels, (QStringList{"Preparing", "Processing", "-"}));
    EXPECT_EQ(library().progressLabel()->text(), QStringLiteral("Processing"));
    EXPECT_FALSE(library().progressLabel()->isVisible());
    EXPECT_FALSE(library().progressIndicator()->isVisible());
}

TEST_F(LibraryWindowTest, CtrlTAndCtrlFMoveTheFocusWhenPressed) {
    // Qt sends a shortcut to its action only while the window is active, so the keys below would
    // do nothing in an inactive one.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    app::TagsViewController& sidebar = *controller->splitViewController()->tagsViewController();
    QTableView* tags = controller->splitViewController()->tagsView();
    // No tag is selected beforehand, so the key has to choose the first one itself, and a
    // selection left from the start cannot pass for it.
    sidebar.arrayController().setSelectionIndexes({});
    table().setFocus();
    QTest::keyClick(&table(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(window.focusWidget(), tags);
    // The first tag is selected when none was.
    ASSERT_NE(sidebar.selectedTag(), nullptr);
    EXPECT_EQ(sidebar.arrayController().selectionIndexes(), QList<int>{0});

    controller->searchField()->setText(QStringLiteral("fatigue"));
    // Sent to the tag list, which has the focus now, to show that the shortcut works from there
    // and not just from the table.
    QTest::keyClick(tags, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.focusWidget() == controller->searchField(); }, 5000));
    EXPECT_EQ(controller->searchField()->selectedText(), QStringLiteral("fatigue"));
}

TEST_F(LibraryWindowTest, DeferredRefreshWaitsForTheNextClickInTheTable) {
    // After the filter is on, the test marks a shown paper as read, so the paper no longer fits
    // the filter but is still on screen.
    controller->filterMenus()->filterMenu()->actions().at(2)->trigger(); // Unread
    ASSERT_TRUE(shown().contains(QStringLiteral("Cytokines")));
    byTitle(QStringLiteral("Cytokines"))->setRead(true);
    context->processPendingChanges();
    // Asks for the refresh to be put off. The turn that follows gives a refresh that came too
    // early the chance to show itself.
    platform::NotificationCenter::defaultCenter().post(notification::deferRefreshLibrary());
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown().contains(QStringLiteral("Cytokines"))); // nothing visible yet

    // The row is looked up while "Cytokines" is still there. In title order it stands above
    // "Sleep", so the refresh moves "Sleep" up by one row after the click.
    const int row = int(shown().indexOf(QStringLiteral("Sleep")));
    ASSERT_GE(row, 0);
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {},
                      table().visualRect(model().index(row, PapersTableModel::Title)).center());
    // With the click's follow-up, on the next turn.
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return !shown().contains(QStringLiteral("Cytokines")); }, 5000));
    // The paper that was clicked stays selected, although its row number changed under the click.
    EXPECT_EQ(selectedInTable(), QStringList{"Sleep"});
}

TEST_F(LibraryWindowTest, NotesRefreshShowsTheTagsNotesWhileTheTagListHasTheFocus) {
    app::LibrarySplitViewController& split = *controller->splitViewController();
    QStringList shownNotes;
    // Both handlers write to one list, so the final comparison shows which of them answered and in
    // which order.
    split.tagsViewController()->setNotesHandler(
        [&](const QList<app::Paper*>& shownPapers, app::Tag* tag) {
            shownNotes << QStringLiteral("tag %1 (%2)")
                              .arg(tag ? *tag->label() : QStringLiteral("-"))
                              .arg(shownPapers.size());
        });
    library().setNotesHandler([&](const QList<app::Paper*>& shownPapers) {
        shownNotes << QStringLiteral("papers (%1)").arg(shownPapers.size());
    });
    split.tagsViewController()->selectTag(*app::tag(*context, QStringLiteral("Reviewed")));
    split.tagsView()->setFocus();
    auto& centre = platform::NotificationCenter::defaultCenter();
    // The same notification is posted twice, and the focus alone decides who answers: the tag list
    // with its tag, or the table with its selected papers.
    centre.post(notification::reloadNotesWindow());
    table().setFocus();
    centre.post(notification::reloadNotesWindow());
    // The tag has no papers, and it still answers with a count of 0. The table answers with the
    // one row selected when the fixture was set up.
    EXPECT_EQ(shownNotes, (QStringList{"tag Reviewed (0)", "papers (1)"}));
}

TEST_F(LibraryWindowTest, PaperMenuSelectionCommandsAreOfferedOnlyWithASelection) {
    QMenu edit;
    // Connects the menus to the table as the application does. Without it the items would have no
    // rule for when they are enabled.
    app::wirePapersTable(library(), *controller->menuUpdater(), edit);
    namespace texts = common::texts;
    const QStringList needSelection = {texts::paperItem(1),
                                       texts::paperItem(2),
                                       texts::paperItem(3),
                                       texts::refreshPapersCommand(),
                                       texts::resetDateAddedCommand(),
                                       texts::resetPublishedCommand(),
                                       texts::reformatAuthorsCommand(),
                                       texts::deleteKeywordsCommand()};
    const auto enabled = [&] {
        QStringList found;
        for (const QAction* item : controller->menuUpdater()->paperMenu()->actions())
            if (!item->isSeparator() && item->isEnabled()) found << item->text();
        return found;
    };
    // Taken while the fixture's first row is selected, so this is the full set of commands offered
    // with a selection.
    const QStringList all = enabled();
    for (const QString& title : needSelection)
        EXPECT_TRUE(all.contains(title)) << title.toStdString();

    // From here the selection is empty. Comparing the whole list afterwards, and not just the
    // eight commands, shows that no other item goes off with them.
    table().clearSelection();
    ASSERT_TRUE(library().libraryArrayController().selectionIndexes().isEmpty());
    QStringList always = all;
    for (const QString& title : needSelection)
        always.removeAll(title);
    EXPECT_EQ(enabled(), always);
    EXPECT_TRUE(always.contains(texts::clearTagsCommand()));

    // Selecting a row again must bring back the same list in the same order.
    table().selectRow(0);
    EXPECT_EQ(enabled(), all);
}

TEST_F(LibraryWindowTest, EditCopyFromTheMenuCopiesTheFocusedTagsEncodedLinks) {
    QMenu edit;
    app::wirePapersTable(library(), *controller->menuUpdater(), edit);
    app::Paper* rated = byTitle(QStringLiteral("Cancer and ageing"));
    rated->supplementaryData()->setRating(4);
    // The address holds an encoded letter, an encoded space and an encoded ampersand. Decoding any
    // of them on the way to the clipboard would change the text, and the ampersand would change
    // the query's meaning.
    rated->setUrl(QUrl(QStringLiteral("https://example.org/caf%C3%A9%20cells?a=1%262")));
    context->processPendingChanges();
    // Edit › Copy asks the focused widget of the active window.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    app::LibrarySplitViewController& split = *controller->splitViewController();
    split.tagsViewController()->selectTag(*app::tag(*context, QStringLiteral("Cancer")));
    split.tagsView()->setFocus();
    // This asks the application and not the window, since the copy command goes by the focused
    // widget of the active window.
    ASSERT_EQ(QApplication::focusWidget(), split.tagsView());
    QAction* copy = nullptr;
    for (QAction* item : edit.actions())
        if (item->text() == common::texts::copyCommand()) copy = item;
    ASSERT_TRUE(copy);
    // A known text is put on the clipboard first, so a copy that does nothing cannot pass on what
    // an earlier test left there.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("https://example.org/caf%C3%A9%20cells?a=1%262"));
}

TEST_F(LibraryWindowTest, ToggleTagInvertsTheTagAndPostsOnce) {
    int toggled = 0;
    QObject observer;
    auto& centre = platform::NotificationCenter::defaultCenter();
    centre.addObserver(&observer, notification::tagToggled(), [&](const auto&) { ++toggled; });
    app::Tag* reviewed = tag(QStringLiteral("Reviews"));
    // The cast decides the type stored in the variant: a pointer to the base class ManagedObject,
    // as the notification's tag is passed throughout these tests.
    const QVariant value = QVariant::fromValue(static_cast<platform::ManagedObject*>(reviewed));
    centre.post(notification::toggleTag(), {{notification::key::tag(), value}});
    EXPECT_TRUE(reviewed->active());
    EXPECT_EQ(toggled, 1);
    // A value that is not a tag, and then none at all, are both ignored: the tag stays as it was
    // and no second announcement goes out.
    centre.post(notification::toggleTag(), {{notification::key::tag(), QStringLiteral("x")}});
    centre.post(notification::toggleTag());
    EXPECT_TRUE(reviewed->active());
    EXPECT_EQ(toggled, 1);
}

TEST_F(LibraryWindowTest, ToolbarItemsLightUpWhileTheyNarrowTheTable) {
    QAction& showAll = *controller->showAllToolbarItem();
    QAction& priority = *controller->priorityReadToolbarItem();
    // The two lights are read together as a pair, first the one for showing all, then the one for
    // priority papers.
    const auto lit = [&] {
        return std::pair{LibraryWindowController::isHighlighted(showAll),
                         LibraryWindowController::isHighlighted(priority)};
    };
    EXPECT_EQ(lit(), std::pair(false, false));

    QTest::keyClicks(controller->searchField(), QStringLiteral("fatigue"));
    EXPECT_EQ(lit(), std::pair(true, false));
    // Show all does more than clear the predicates: it empties the search field as well, and its
    // light goes out because nothing narrows the table any more.
    showAll.trigger();
    EXPECT_EQ(controller->searchField()->text(), QString());
    EXPECT_EQ(shown().size(), papers.size());
    EXPECT_EQ(lit(), std::pair(false, false));

    // The priority item filters to priority papers and lights both.
    priority.trigger();
    EXPECT_TRUE(library().libraryArrayController().predicates().priorityRead);
    EXPECT_LT(shown().size(), papers.size());
    EXPECT_EQ(lit(), std::pair(true, true));
    // The same item turns its filter off again, and with no other filter on, both lights go out.
    priority.trigger();
    EXPECT_EQ(lit(), std::pair(false, false));

    // An active tag narrows the table as well.
    app::Tag* reviewed = tag(QStringLiteral("Reviews"));
    platform::NotificationCenter::defaultCenter().post(
        notification::toggleTag(),
        {{notification::key::tag(), QVariant::fromValue<platform::ManagedObject*>(reviewed)}});
    EXPECT_EQ(lit(), std::pair(true, false));
    showAll.trigger();
    // Show all switches active tags off too. The tag object itself changes, not just the table's
    // filter.
    EXPECT_FALSE(reviewed->active());
    EXPECT_EQ(lit(), std::pair(false, false));
}

TEST_F(LibraryWindowTest, ActiveTagsListNamesTheActiveTagsSortedWithoutCase) {
    QLabel& line = *controller->activeTagsLabel();
    // With no active tag there is no list at all, rather than an empty one, and the label in the
    // status line is empty.
    EXPECT_FALSE(library().activeTagsList());
    EXPECT_TRUE(line.text().isEmpty());
    QList<app::Tag*> active;
    for (const char* label : {"b", "A", "c"})
        active << tag(QString::fromLatin1(label));
    // A tag that is not switched on, so the list can be seen to leave it out.
    tag(QStringLiteral("inactive"));
    QSignalSpy announced(&library(), &app::LibraryViewController::activeTagsListChanged);
    for (app::Tag* each : active)
        platform::NotificationCenter::defaultCenter().post(
            notification::toggleTag(),
            {{notification::key::tag(), QVariant::fromValue<platform::ManagedObject*>(each)}});
    // One announcement for each of the three toggles, so a listener can count on seeing every
    // state of the list.
    EXPECT_EQ(announced.size(), 3);
    const auto list = library().activeTagsList();
    ASSERT_TRUE(list);
    // The tags were switched on in the order b, A, c and are listed as A, b, c, so the list
    // follows the labels and not the order of the clicks.
    EXPECT_EQ(list->string(), QStringLiteral("Active Tags A | b | c"));
    QTextDocument tip;
    // The tooltip is written as HTML. Reading it through a document leaves the plain text, which
    // must be the same as that of the list.
    tip.setHtml(line.toolTip());
    EXPECT_EQ(tip.toPlainText(), list->string());
    EXPECT_FALSE(window.statusBar()->isHidden());
}

// Deleting the last paper of the active tag switches the tag off: the status line no longer names
// it and the table shows the library again.
TEST_F(LibraryWindowTest, DeletingTheActiveTagsLastPaperClearsTheActiveTagsList) {
    app::Tag* only = tag(QStringLiteral("Solo"));
    only->addPapersObject(papers[0]);
    platform::NotificationCenter::defaultCenter().post(
        notification::toggleTag(),
        {{notification::key::tag(), QVariant::fromValue<platform::ManagedObject*>(only)}});
    // The active tag narrows the table to its one paper, so index 0 in the removal below is that
    // paper and no other.
    ASSERT_EQ(library().libraryArrayController().arrangedObjects().size(), 1);
    ASSERT_FALSE(controller->activeTagsLabel()->text().isEmpty());

    // Answers the question in the place of a message box, which would wait for a user.
    library().libraryArrayController().setRemovalConfirmation([](QMessageBox&) { return true; });
    library().libraryArrayController().removeObjectsAtArrangedObjectIndexes({0});
    QCoreApplication::processEvents();
    EXPECT_FALSE(only->active());
    EXPECT_TRUE(controller->activeTagsLabel()->text().isEmpty());
    EXPECT_TRUE(window.statusBar()->isHidden());
    // The sample list still counts the deleted paper, hence one less. Reaching this number also
    // shows that the tag no longer filters.
    EXPECT_EQ(library().libraryArrayController().arrangedObjects().size(), papers.size() - 1);
}

TEST_F(LibraryWindowTest, NotesEditorIsForExactlyOneSelectedPaper) {
    // None and two are tried before one, so the allowed case also has to be reached from a refused
    // one.
    for (const int count : {0, 2, 1}) {
        table().clearSelection();
        for (int row = 0; row < count; ++row)
            table().selectionModel()->select(model().index(row, 0), QItemSelectionModel::Select |
                                                                        QItemSelectionModel::Rows);
        EXPECT_EQ(controller->splitViewController()->canShowNotesEditor(), count == 1)
            << count << " selected";
    }
}

TEST_F(LibraryWindowTest, AWellRatedPaperWithNotesAndNoPDFOpensItsNotes) {
    QList<app::Paper*> opened, notes;
    library().setOpenHandler([&](app::Paper& paper) { opened << &paper; });
    library().setNotesHandler([&](const QList<app::Paper*>& papers) { notes << papers; });
    app::Paper* noted = byTitle(QStringLiteral("Cancer cells")); // notes, no PDF
    // The rating is what decides: at 3 the notes are shown in place of the paper, at 2 the paper
    // is opened. In each case exactly one of the two handlers is called.
    for (const auto& [rating, toNotes] : {std::pair{3, true}, {2, false}}) {
        noted->supplementaryData()->setRating(qint16(rating));
        opened.clear();
        notes.clear();
        // Selects the paper anew in each round, so Return has just this one to act on.
        controller->select(*noted);
        QTest::keyClick(&table(), Qt::Key_Return);
        EXPECT_EQ(notes.size(), toNotes ? 1 : 0) << "rating " << rating;
        EXPECT_EQ(opened.size(), toNotes ? 0 : 1) << "rating " << rating;
    }
}

TEST_F(LibraryWindowTest, SyncPDFsWindowIsMadeOnceAtItsFixedSize) {
    controller->showTransferMediaWindow();
    QWidget* sync = controller->transferMediaWindow();
    ASSERT_TRUE(sync);
    // Closing only hides the window. The pointer must stay good, as the next call is expected to
    // show this same window again.
    sync->close();
    controller->showTransferMediaWindow();
    EXPECT_EQ(controller->transferMediaWindow(), sync);
    EXPECT_TRUE(sync->isVisible());
    EXPECT_EQ(sync->windowTitle(), QStringLiteral("Sync PDFs"));
    // An equal minimum and maximum size is what keeps the window from being resized.
    EXPECT_EQ(std::pair(sync->minimumSize(), sync->maximumSize()),
              std::pair(QSize(500, 500), QSize(500, 500)));
    EXPECT_FALSE(sync->windowFlags() & Qt::WindowMinimizeButtonHint);
    sync->close();
}

namespace {

// Stands at the end of the command chain, as the application delegate does.
class PreferencesRecorder : public QObject {
    Q_OBJECT
public:
    // How many times the command reached the end of the chain.
    int shown = 0;
public slots:
    // A slot, so it can be found by name through the meta-object. As the class is declared in a
    // source file, the file generated for it has to be included at the end of this one.
    void showPreferencesWindow() { ++shown; }
};

// Starts without a window and without papers, since an empty library is one of the conditions for
// the setup.
class FirstLaunchTest : public Library {};

} // namespace

// Tries the conditions one at a time: an empty library with a location set, the same without one,
// and a library with a paper but no location. The setup runs in the second case alone, and the
// settings window is asked for after it.
TEST_F(FirstLaunchTest, SetupRunsOnlyWithoutALocationInAnEmptyLibraryThenTheSettingsFollow) {
    auto& defaults = platform::UserDefaults::standard();
    PreferencesRecorder delegate;
    // The chain keeps this pointer, and the recorder is a local object, so it has to be taken out
    // again before the test ends.
    deskkit::ResponderChain::setApplicationDelegate(&delegate);
    int setups = 0;
    const auto runner = [&] { ++setups; };
    {
        // The inner block ends this controller before the second one is made, so just one of them
        // is there to answer at a time.
        app::LibraryViewController library(context);
        defaults.set(common::settings::pdfLocation(), QStringLiteral("Documents"));
        EXPECT_FALSE(library.runFirstLaunchSetupIfNeeded(runner));
        // The location was the only thing in the way: once the key is removed, the same call on
        // the same controller agrees to the setup.
        defaults.removeObject(common::settings::pdfLocation());
        ASSERT_TRUE(library.runFirstLaunchSetupIfNeeded(runner));
        EXPECT_EQ(setups, 0); // on the next turn
        QCoreApplication::processEvents();
        EXPECT_EQ(setups, 1);
        // One run of the setup is followed by one request for the settings, which travels along
        // the chain to the recorder.
        EXPECT_EQ(delegate.shown, 1);
    }
    paper();
    context->save();
    app::LibraryViewController library(context);
    // The location is still unset here, so it is the saved paper that keeps the setup from being
    // offered.
    EXPECT_FALSE(library.runFirstLaunchSetupIfNeeded(runner));
    deskkit::ResponderChain::setApplicationDelegate(nullptr);
}

#include "LibraryWindowTest.moc"

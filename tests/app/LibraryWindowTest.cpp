#include "FilterLibrary.h"

#include "app/window/FilterMenus.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibrarySplitViewController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/LibraryWindowController.h"
#include "app/window/PapersTableModel.h"
#include "app/window/PapersTableView.h"
#include "app/window/RatingIndicator.h"

#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

using app::LibraryWindowController;
using app::PapersTableModel;
namespace notification = common::notification;

namespace {

class LibraryWindowTest : public FilterLibrary {
public:
    LibraryWindowTest() {
        controller = std::make_unique<LibraryWindowController>(window, context);
        window.resize(1400, 700);
        window.show();
    }
    ~LibraryWindowTest() override { controller.reset(); }

    app::LibraryViewController& library() { return *controller->libraryViewController(); }
    app::PapersTableView& table() { return *library().libraryTableView(); }
    PapersTableModel& model() { return library().model(); }

    // The titles the table shows, top to bottom, read through the view's model.
    QStringList shown() {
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
        found.sort();
        return found;
    }

    QMainWindow window;
    std::unique_ptr<LibraryWindowController> controller;
};

} // namespace

TEST_F(LibraryWindowTest, TypingFiltersTheTableInTheChosenScope) {
    ASSERT_EQ(shown().size(), papers.size());
    EXPECT_EQ(controller->searchField()->placeholderText(), QStringLiteral("Title"));

    QTest::keyClicks(controller->searchField(), QStringLiteral("fatig"));
    QStringList expected = {"Fatigue in ME/CFS", "Fatigue with ageing", "Nature of fatigue",
                            "Réseau fatigué"};
    QStringList found = shown();
    found.sort();
    EXPECT_EQ(found, expected);
    // The view's rows follow the model's (the change reached the view, not only the model).
    EXPECT_EQ(table().verticalHeader()->count(), expected.size());

    // Moving to another scope keeps the text and searches that field instead.
    controller->searchField()->setText(QStringLiteral("Cell"));
    controller->searchScopeMenu()->actions().at(int(app::SearchScope::journal))->trigger();
    EXPECT_EQ(controller->searchField()->text(), QStringLiteral("Cell"));
    EXPECT_EQ(controller->searchField()->placeholderText(), QStringLiteral("Journal"));
    ASSERT_FALSE(shown().isEmpty());
    EXPECT_LT(shown().size(), papers.size());
    for (const QString& title : shown())
        EXPECT_TRUE(byTitle(title)->journal().value_or(QString()).contains(QStringLiteral("cell"),
                                                                           Qt::CaseInsensitive))
            << title.toStdString();

    // Clearing the field brings every paper back.
    controller->searchField()->selectAll();
    QTest::keyClick(controller->searchField(), Qt::Key_Backspace);
    EXPECT_EQ(table().verticalHeader()->count(), papers.size());
}

TEST_F(LibraryWindowTest, ResetClearsTextFirstAndScopeSecond) {
    controller->setSearchScope(int(app::SearchScope::notes));
    QTest::keyClicks(controller->searchField(), QStringLiteral("me/cfs"));
    ASSERT_LT(shown().size(), papers.size());
    controller->resetSearch();
    EXPECT_EQ(controller->searchField()->text(), QString());
    EXPECT_EQ(controller->searchField()->placeholderText(), QStringLiteral("Notes"));
    EXPECT_EQ(shown().size(), papers.size());
    controller->resetSearch();
    EXPECT_EQ(controller->searchField()->placeholderText(), QStringLiteral("Title"));
    EXPECT_EQ(library().libraryArrayController().searchScope(), app::SearchScope::title);
}

TEST_F(LibraryWindowTest, SearchRequestsUseTheFirstScopeKeyWithText) {
    auto& centre = platform::NotificationCenter::defaultCenter();
    centre.post(notification::search(), {{notification::key::author(), QStringLiteral("Ro A")},
                                         {notification::key::journal(), QStringLiteral("Nature")}});
    EXPECT_EQ(controller->searchField()->text(), QStringLiteral("Nature"));
    EXPECT_EQ(controller->searchField()->placeholderText(), QStringLiteral("Journal"));
    EXPECT_EQ(library().libraryArrayController().predicates().journal, QStringLiteral("Nature"));

    centre.post(notification::search(), {{notification::key::author(), 7}});
    EXPECT_EQ(controller->searchField()->text(), QStringLiteral("Nature"));
}

TEST_F(LibraryWindowTest, PaperSavedByAChildContextAppearsWithoutRefresh) {
    const qsizetype before = shown().size();
    auto child = context->newChildContext();
    child->performAndWait([&] {
        auto* made = child->insertObject<app::Paper>(app::Paper::entityName());
        made->setTitle(QStringLiteral("Aardvark fatigue"));
        child->save();
    });
    context->processPendingChanges();
    ASSERT_EQ(shown().size(), before + 1);
    EXPECT_EQ(shown().first(), QStringLiteral("Aardvark fatigue"));
    EXPECT_EQ(table().verticalHeader()->count(), before + 1);
}

TEST_F(LibraryWindowTest, ChangedPaperRepaintsItsRow) {
    QSignalSpy changed(&model(), &QAbstractItemModel::dataChanged);
    app::Paper* sleep = byTitle(QStringLiteral("Sleep"));
    sleep->supplementaryData()->setRating(4);
    context->processPendingChanges();
    ASSERT_FALSE(changed.isEmpty());
    const int row = int(library().libraryArrayController().arrangedObjects().indexOf(sleep));
    const QModelIndex first = changed.last().at(0).toModelIndex();
    const QModelIndex last = changed.last().at(1).toModelIndex();
    EXPECT_LE(first.row(), row);
    EXPECT_GE(last.row(), row);
    EXPECT_EQ(model().index(row, PapersTableModel::Rating).data().toString().size(), 4);
}

TEST_F(LibraryWindowTest, SelectionSurvivesSortingAndSearching) {
    table().selectRow(int(library().libraryArrayController().arrangedObjects().indexOf(
        byTitle(QStringLiteral("Nature of fatigue")))));
    ASSERT_EQ(selectedInTable(), (QStringList{"Nature of fatigue"}));
    EXPECT_EQ(controller->splitViewController()->detailView()->text(),
              QStringLiteral("Nature of fatigue"));

    // A header click sorts by another column; the same paper stays selected.
    table().horizontalHeader()->setSortIndicator(PapersTableModel::Authors, Qt::DescendingOrder);
    ASSERT_NE(shown().first(), QStringLiteral("Ageing mice"));
    EXPECT_EQ(selectedInTable(), (QStringList{"Nature of fatigue"}));

    QTest::keyClicks(controller->searchField(), QStringLiteral("fatigue"));
    EXPECT_EQ(selectedInTable(), (QStringList{"Nature of fatigue"}));
    const auto selected = library().selectedPapers();
    ASSERT_TRUE(selected);
    EXPECT_EQ(*selected, (QList<app::Paper*>{byTitle(QStringLiteral("Nature of fatigue"))}));

    // Two selected: the detail pane says so.
    table().selectAll();
    EXPECT_EQ(controller->splitViewController()->detailView()->text(),
              QStringLiteral("Multiple Selection"));
}

TEST_F(LibraryWindowTest, SelectingAHiddenPaperClearsTheSearch) {
    QTest::keyClicks(controller->searchField(), QStringLiteral("sleep"));
    app::Paper* hidden = byTitle(QStringLiteral("Cancer cells"));
    controller->select(*hidden);
    EXPECT_EQ(controller->searchField()->text(), QString());
    EXPECT_EQ(shown().size(), papers.size());
    EXPECT_EQ(selectedInTable(), (QStringList{"Cancer cells"}));
}

TEST_F(LibraryWindowTest, ReturnOpensAtMostTenPapers) {
    QList<app::Paper*> opened;
    library().setOpenHandler([&](app::Paper& paper) { opened << &paper; });
    struct Case {
        int selected;
        Qt::KeyboardModifiers modifiers;
        int opened;
    };
    const Case cases[] = {{1, Qt::NoModifier, 1},
                          {10, Qt::NoModifier, 10},
                          {11, Qt::NoModifier, 0},
                          {1, Qt::KeypadModifier, 0}};
    for (const Case& c : cases) {
        opened.clear();
        table().clearSelection();
        for (int row = 0; row < c.selected; ++row)
            table().selectionModel()->select(model().index(row, 0), QItemSelectionModel::Select |
                                                                        QItemSelectionModel::Rows);
        ASSERT_EQ(library().selectedPapers()->size(), c.selected);
        QTest::keyClick(&table(), Qt::Key_Return, c.modifiers);
        EXPECT_EQ(opened.size(), c.opened) << c.selected << " selected";
    }
}

TEST_F(LibraryWindowTest, RatingIndicatorFiltersAndFollowsTheFilter) {
    app::RatingIndicator* rating = controller->ratingLevelIndicator();
    QTest::mouseClick(rating, Qt::LeftButton, {}, QPoint(rating->sizeHint().width() * 5 / 10, 5));
    EXPECT_EQ(library().libraryArrayController().predicates().rating, qint16(3));
    QCoreApplication::processEvents(); // the indicator follows on the next turn
    EXPECT_EQ(rating->value(), 3);
    EXPECT_TRUE(rating->fillColor().isValid());
    // Clicking the current level clears it.
    QTest::mouseClick(rating, Qt::LeftButton, {}, QPoint(rating->sizeHint().width() * 5 / 10, 5));
    EXPECT_FALSE(library().libraryArrayController().predicates().rating);
    QCoreApplication::processEvents();
    EXPECT_EQ(rating->value(), 0);
    EXPECT_FALSE(rating->fillColor().isValid());
}

TEST_F(LibraryWindowTest, SplitViewKeepsPaneLimits) {
    using Split = app::LibrarySplitViewController;
    QSplitter* split = controller->splitViewController()->splitView();
    window.layout()->activate(); // the splitter has its width before its panes are moved
    // The panes' widths as laid out (sizes() tells the asked-for sizes, not the kept ones).
    const auto widths = [&] {
        return QList<int>{split->widget(0)->width(), split->widget(2)->width()};
    };
    split->setSizes({100, 600, 900});
    EXPECT_EQ(widths(), (QList<int>{Split::tagsMinimumWidth, Split::detailMaximumWidth}));
    split->setSizes({900, 600, 100});
    EXPECT_EQ(widths(), (QList<int>{Split::tagsMaximumWidth, Split::detailMinimumWidth}));
}

TEST_F(LibraryWindowTest, EachFilterItemFiltersOnceAndChecksItself) {
    app::FilterMenus& menus = *controller->filterMenus();
    app::LibraryArrayController& arrayController = library().libraryArrayController();
    QList<QString> posted;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, notification::searchPredicatesUpdated(),
        [&](const platform::Notification& n) { posted << n.name; });
    const auto checked = [&] {
        menus.updateFilterMenu();
        QList<int> tags;
        for (QAction* item : menus.filterMenu()->actions())
            if (item->isChecked()) tags << item->data().toInt();
        return tags;
    };
    for (int tag = 1; tag <= app::FilterMenus::filterItemCount; ++tag) {
        arrayController.setPredicates({});
        posted.clear();
        menus.filterMenu()->actions().at(tag - 1)->trigger();
        EXPECT_EQ(posted.size(), 1) << "item " << tag;
        // Read in the last year also turns the read filter on.
        EXPECT_EQ(checked(), tag == 11 ? QList<int>({2, 11}) : QList<int>({tag})) << "item " << tag;
        EXPECT_LE(shown().size(), papers.size());
        menus.filterMenu()->actions().at(tag - 1)->trigger();
        EXPECT_EQ(checked(), tag == 11 ? QList<int>({2}) : QList<int>()) << "item " << tag;
    }
    // Unread replaces read: one check mark of the two.
    arrayController.setPredicates({});
    menus.filterMenu()->actions().at(1)->trigger();
    menus.filterMenu()->actions().at(2)->trigger();
    EXPECT_EQ(checked(), QList<int>({3}));
}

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
    EXPECT_FALSE(library().libraryArrayController().predicates().rating);
    EXPECT_EQ(checkedLevels(), QList<int>({0}));
}

TEST_F(LibraryWindowTest, SharingItemFollowsASelectionOfOneToFifteen) {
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
    context->processPendingChanges();
    ASSERT_GE(shown().size(), 16);
    for (const auto& [count, enabled] : {std::pair{0, false}, {1, true}, {15, true}, {16, false}}) {
        selectRows(count);
        EXPECT_EQ(controller->sharingToolbarItem()->isEnabled(), enabled) << count << " selected";
    }
}

TEST_F(LibraryWindowTest, ReadAndRatingColumnsFollowTheirSettings) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.set(common::settings::hideRating(), true);
    defaults.set(common::settings::hideRead(), false);
    EXPECT_TRUE(table().isColumnHidden(PapersTableModel::Rating));
    EXPECT_FALSE(table().isColumnHidden(PapersTableModel::Read));
    defaults.set(common::settings::hideRating(), false);
    defaults.set(common::settings::hideRead(), true);
    EXPECT_FALSE(table().isColumnHidden(PapersTableModel::Rating));
    EXPECT_TRUE(table().isColumnHidden(PapersTableModel::Read));
    defaults.removeObject(common::settings::hideRead());
    defaults.removeObject(common::settings::hideRating());
}

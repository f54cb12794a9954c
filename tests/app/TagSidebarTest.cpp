/*
 * Checks a sidebar listing tags with their paper counts: what it counts, how it orders and hides
 * rows, and what its actions, keys, clicks and drops change or post. A fixture builds a small
 * saved library, and open() puts the sidebar over it and over a shared papers controller. Tests
 * then change settings, tags or papers and read the list back as strings such as "ME 4". Settings
 * are process-wide, so the fixture clears them before and after a test. Recounts prompted by
 * notifications run on a later event loop turn, so such tests call settle() before reading counts.
 * A second fixture adds a visible table and synthetic drag events.
 */
#include "Library.h"

#include "app/model/TagQueries.h"
#include "app/model/TypedObjects.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/RenameTagViewController.h"
#include "app/window/TagsArrayController.h"
#include "app/window/TagsTableModel.h"
#include "app/window/TagsTableView.h"
#include "app/window/TagsViewController.h"

#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "common/TagSidebarTexts.h"
#include "hostkit/DragTypes.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/UndoManager.h"
#include "storagekit/ContextHelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

using app::Tag;
using app::TagsTableModel;
using app::TagsViewController;
namespace notification = common::notification;

namespace {

platform::UserDefaults& defaults() {
    return platform::UserDefaults::standard();
}

// Removing the keys, rather than storing values, puts the sidebar back on its defaults: counts
// shown, and tags without papers hidden. One test's settings would otherwise carry over into the
// next, since the store outlives the fixture.
void clearSettings() {
    defaults().removeObject(common::settings::tagCountScope());
    defaults().removeObject(common::settings::tagCountFilter());
    defaults().removeObject(common::settings::hideTagCounts());
}

// Seven papers over three tags, and a fourth tag whose one paper has no URL:
//   Alpha   Reviews ME     rated 4, read, 2020, URL, notes
//   Beta    Reviews        rated 1, read
//   Gamma   ME Sleep Empty rated 3
//   Delta   Sleep
//   Epsilon (none)
//   Zeta    ME Sleep       rated 5, read, undated, URL, notes
//   Eta     ME             rated 1, read
class TagSidebar : public Library {
protected:
    // The defaults let a row stop early, as Delta's does after its tags. A year of 0 means no
    // publication date, and a null url or notes means the setter isn't called.
    struct Row {
        const char* title;
        QStringList tags;
        qint16 rating = 0;
        bool read = false;
        int year = 0;
        const char* url = nullptr;
        const char* notes = nullptr;
    };

    // Settings are cleared before anything can read them. The resulting totals over all papers are
    // ME 4 (Alpha, Gamma, Zeta, Eta), Sleep 3 (Gamma, Delta, Zeta), Reviews 2 (Alpha, Beta) and
    // Empty 1 (Gamma); most expected lists below derive from these.
    TagSidebar() {
        clearSettings();
        const Row rows[] = {
            {"Alpha", {"Reviews", "ME"}, 4, true, 2020, "https://a.example/a", "note one"},
            {"Beta", {"Reviews"}, 1, true},
            {"Gamma", {"ME", "Sleep", "Empty"}, 3},
            {"Delta", {"Sleep"}},
            {"Epsilon", {}},
            {"Zeta", {"ME", "Sleep"}, 5, true, 0, "https://z.example/z", "note six"},
            {"Eta", {"ME"}, 1, true},
        };
        for (const Row& row : rows) {
            app::Paper* made = paper(QString::fromUtf8(row.title));
            made->supplementaryData()->setRating(row.rating);
            made->setRead(row.read);
            if (row.year)
                made->setPublicationDate(QDateTime(QDate(row.year, 3, 1), QTime(12, 0), Qt::UTC));
            if (row.url) made->setUrl(QUrl(QString::fromUtf8(row.url)));
            if (row.notes) made->supplementaryData()->setNotes(QString::fromUtf8(row.notes));
            for (const QString& label : row.tags)
                made->tag(label);
        }
        // Saving first means the tests start from a context without pending changes, which the
        // later check on hasChanges() relies on.
        context->save();
        papers = std::make_unique<app::LibraryArrayController>(context);
    }
    // The sidebar goes first, because it holds a raw pointer to the papers controller and reacts
    // to settings while it lives. Clearing the settings after that reaches no open view.
    ~TagSidebar() override {
        sidebar.reset();
        clearSettings();
    }

    // Kept apart from the constructor so that a test can store settings, or fill the papers table,
    // before the sidebar first reads them. The papers controller stays owned by the fixture and
    // must outlive the sidebar.
    TagsViewController& open() {
        sidebar = std::make_unique<TagsViewController>(context, papers.get());
        return *sidebar;
    }
    // The papers table as the window shows it: the papers of the active tags, filtered.
    void fillPapersTable() {
        papers->setUp();
        papers->updateTags();
    }

    // Gives null when no tag carries the label, which the deletion and rename tests rely on.
    Tag* tagNamed(const QString& label) { return app::tag(*context, label); }
    // "label count" for each listed tag, in list order, as the table shows them.
    QStringList listed() {
        QStringList rows;
        TagsTableModel& model = sidebar->model();
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.index(row, TagsTableModel::Label).data().toString() +
                        QStringLiteral(" ") +
                        model.index(row, TagsTableModel::Count).data().toString();
        return rows;
    }
    // Gives -1 for a tag that isn't listed, whether it was deleted or merely falls below the
    // minimum count. Rows move as tags are renamed, toggled or recounted, so look the row up again
    // after a change.
    int rowOf(const QString& label) {
        TagsTableModel& model = sidebar->model();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.index(row, TagsTableModel::Label).data().toString() == label) return row;
        return -1;
    }
    // The names of the notifications posted while the work runs, in order.
    QStringList posted(const std::function<void()>& work, const QStringList& names) {
        QObject owner;
        QStringList seen;
        for (const QString& name : names)
            platform::NotificationCenter::defaultCenter().addObserver(
                &owner, name, [&seen](const platform::Notification& n) { seen << n.name; });
        work();
        return seen;
    }
    void settle() {
        // The recounts run one turn after the notifications that ask for them.
        QCoreApplication::processEvents();
        // A second pass picks up work that the first one queued in turn.
        QCoreApplication::processEvents();
    }

    // Declared before the sidebar, so that it is also destroyed after it.
    std::unique_ptr<app::LibraryArrayController> papers;
    std::unique_ptr<TagsViewController> sidebar;
};

// Counts

TEST_F(TagSidebar, EachScopeCountsItsPapers) {
    // The narrowing is built up so that the scopes differ. Active tag ME leaves Alpha, Gamma, Zeta
    // and Eta; rating 3 drops Eta, rated 1; read drops Gamma; the search for "alpha" drops Zeta.
    tagNamed(QStringLiteral("ME"))->setActive(true);
    fillPapersTable();
    app::SearchPredicates predicates;
    predicates.rating = 3;
    predicates.read = true;
    papers->setPredicates(predicates);
    papers->search(QStringLiteral("alpha"));
    // Confirms that the filters really narrow the table to Alpha before any count is judged by it.
    ASSERT_EQ(papers->arrangedObjects().size(), 1);
    defaults().set(common::settings::tagCountFilter(), 0); // every tag listed, counted or not
    open();

    const struct {
        int scope;
        QStringList expected; // active first, then by label
    } cases[] = {
        {0, {"ME 1", "Empty 0", "Reviews 1", "Sleep 0"}},  // active tag, rating, read and search
        {1, {"ME 4", "Empty 1", "Reviews 2", "Sleep 3"}},  // every paper
        {2, {"ME 3", "Empty 1", "Reviews 1", "Sleep 2"}},  // active tag and rating
        {3, {"ME 2", "Empty 0", "Reviews 1", "Sleep 1"}},  // all but the search
        {7, {"ME 1", "Empty 0", "Reviews 1", "Sleep 0"}},  // read as "All Filters"
        {-1, {"ME 1", "Empty 0", "Reviews 1", "Sleep 0"}}, // read as "All Filters"
    };
    // Scope 2, for instance, counts Alpha, Gamma and Zeta: ME 3, Sleep 2 from Gamma and Zeta,
    // Reviews 1 from Alpha, Empty 1 from Gamma. Scope 3 then loses the unread Gamma, which leaves
    // Sleep 1 and Empty 0.
    for (const auto& [scope, expected] : cases) {
        defaults().set(common::settings::tagCountScope(), scope);
        // A direct recount is finished when it returns, so no settle() is needed before reading
        // the list.
        sidebar->recountTags();
        EXPECT_EQ(listed(), expected) << "scope " << scope;
    }
}

TEST_F(TagSidebar, OutOfRangeScopeChecksAllFiltersAndTheMenuStoresOnlyRealScopes) {
    open();
    QMenu* scopes = nullptr;
    // The scopes are found as the header menu's entry with a submenu, not by position; the
    // positions are checked at the end of the test.
    for (QAction* item : sidebar->headerMenu()->actions())
        if (item->menu()) scopes = item->menu();
    ASSERT_NE(scopes, nullptr);
    // Emitting aboutToShow lets the menu bring its check marks up to date with the setting without
    // being opened on screen.
    const auto checked = [&] {
        emit scopes->aboutToShow();
        QStringList titles;
        for (QAction* item : scopes->actions())
            if (item->isChecked()) titles << item->text();
        return titles;
    };
    // Ends on 0, the real value of "All Filters", to show that the two invalid values check the
    // same item.
    for (int stored : {7, -1, 0}) {
        defaults().set(common::settings::tagCountScope(), stored);
        EXPECT_EQ(checked(), QStringList{"All Filters"}) << stored;
    }
    QStringList order;
    for (QAction* item : scopes->actions())
        order << item->text();
    EXPECT_EQ(order,
              (QStringList{"None", "Ratings Only", "Filters (excluding search)", "All Filters"}));
    // Menu order isn't the order of the stored values: "None" comes first but stores 1, while "All
    // Filters" comes last and is 0.
    scopes->actions().first()->trigger();
    EXPECT_EQ(checked(), QStringList{"None"});
    EXPECT_EQ(defaults().integerForKey(common::settings::tagCountScope()), 1);
    // 4 is one past the last scope. The setter ignores it, so the 1 stored by the menu stays.
    sidebar->setTagCountScope(4);
    EXPECT_EQ(defaults().integerForKey(common::settings::tagCountScope()), 1);

    // The header menu: minimum counts, the scopes, a separator, then "Hide Tag Counts".
    const QList<QAction*> items = sidebar->headerMenu()->actions();
    // Guards the lookups below, which reach back three places from the end of the list.
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items.last()->text(), QStringLiteral("Hide Tag Counts"));
    EXPECT_TRUE(items[items.size() - 2]->isSeparator());
    EXPECT_EQ(items[items.size() - 3]->menu(), scopes);
}

TEST_F(TagSidebar, AnUnfilledPapersTableWithNothingNarrowingItCountsAllPapers) {
    // Counting the empty table's contents would give 0 for the four tags and, under the default
    // minimum, an empty list. With nothing to narrow by, the count covers the whole library
    // instead.
    open(); // the papers table holds nothing yet, has no filter and no tag is active
    EXPECT_EQ(listed(), (QStringList{"Empty 1", "ME 4", "Reviews 2", "Sleep 3"}));
}

TEST_F(TagSidebar, MinimumCountHidesTagsAndNamesTheHeader) {
    // Scope 1 counts every paper, so the totals here depend on the fixture alone and not on the
    // state of the papers table.
    defaults().set(common::settings::tagCountScope(), 1);
    open();
    const auto header = [&] {
        return sidebar->model().headerData(TagsTableModel::Count, Qt::Horizontal).toString();
    };
    EXPECT_EQ(header(), QStringLiteral("#"));
    // A minimum of 3 keeps ME with 4 and Sleep with 3, so the limit is inclusive, and drops
    // Reviews with 2 and Empty with 1.
    sidebar->showTagsWithGreaterOrEqualTo(3);
    EXPECT_EQ(header(), QStringLiteral("3+"));
    EXPECT_EQ(listed(), (QStringList{"ME 4", "Sleep 3"}));
    EXPECT_EQ(defaults().integerForKey(common::settings::tagCountFilter()), 3);
    // The untagged search lists every counted tag again, and leaves the setting alone.
    sidebar->showTag(QStringLiteral("Reviews"));
    // Reviews has 2 papers and was hidden under the minimum of 3, so the limit has to be lifted
    // for the tag to be selectable. The stored 3 shows that the lift belongs to this sidebar and
    // not to the settings.
    EXPECT_EQ(header(), QStringLiteral("#"));
    EXPECT_EQ(listed().size(), 4);
    EXPECT_EQ(sidebar->selectedTag(), tagNamed(QStringLiteral("Reviews")));
    EXPECT_EQ(defaults().integerForKey(common::settings::tagCountFilter()), 3);
}

// A recount keeps the order unless a tag changed what it is sorted by: a change the context has
// not reported yet, and one reported and saved since the last recount, both move their tag.
TEST_F(TagSidebar, ARecountPlacesRenamedAndToggledTags) {
    defaults().set(common::settings::tagCountScope(), 1);
    open();
    EXPECT_EQ(listed(), (QStringList{"Empty 1", "ME 4", "Reviews 2", "Sleep 3"}));
    // Not saved before the recount, so this is the change not yet reported. The lower-case
    // "apnoea" landing before "Empty" also shows that the order ignores case; by character code it
    // would come last.
    tagNamed(QStringLiteral("Sleep"))->setLabel(QStringLiteral("apnoea"));
    sidebar->recountTags();
    EXPECT_EQ(listed(), (QStringList{"apnoea 3", "Empty 1", "ME 4", "Reviews 2"}));
    // Saved before the recount, so the context has already reported this change. Being active
    // outranks the label, which lifts Reviews above "apnoea".
    tagNamed(QStringLiteral("Reviews"))->setActive(true);
    context->save();
    sidebar->recountTags();
    EXPECT_EQ(listed(), (QStringList{"Reviews 2", "apnoea 3", "Empty 1", "ME 4"}));
    // Hides Empty, with its 1 paper, so the last move is checked on a shortened list: the renamed
    // ME goes from the middle to the end and keeps its 4 papers.
    sidebar->showTagsWithGreaterOrEqualTo(2);
    tagNamed(QStringLiteral("ME"))->setLabel(QStringLiteral("Zebrafish"));
    context->save();
    sidebar->recountTags();
    EXPECT_EQ(listed(), (QStringList{"Reviews 2", "apnoea 3", "Zebrafish 4"}));
}

TEST_F(TagSidebar, HideTagCountsHidesTheCountColumn) {
    open();
    EXPECT_FALSE(sidebar->tableView()->isColumnHidden(TagsTableModel::Count));
    // Stored straight in the settings with no call on the sidebar, so the column follows the
    // setting itself, and does so at once in both directions.
    defaults().set(common::settings::hideTagCounts(), true);
    EXPECT_TRUE(sidebar->tableView()->isColumnHidden(TagsTableModel::Count));
    defaults().set(common::settings::hideTagCounts(), false);
    EXPECT_FALSE(sidebar->tableView()->isColumnHidden(TagsTableModel::Count));
}

TEST_F(TagSidebar, InvalidatedCountsShowTheLastSnapshotUntilTheRecount) {
    defaults().set(common::settings::tagCountScope(), 1);
    open();
    Tag* reviews = tagNamed(QStringLiteral("Reviews"));
    // Delta joins Alpha and Beta, so the true count becomes 3 while the sidebar still holds its
    // snapshot of 2.
    reviews->addPapersObject(dynamic_cast<app::Paper*>(storagekit::object(
        *context, app::Paper::entityName(),
        platform::Predicate::equal(QStringLiteral("title"), QStringLiteral("Delta")))));
    app::invalidateTagPaperCounts(*context);
    // Rearranging rebuilds the list, a step that might tempt the controller to count again. It
    // must answer from the snapshot instead, which the empty cache two lines below confirms.
    sidebar->arrayController().rearrange();
    EXPECT_EQ(sidebar->arrayController().count(*reviews), 2);
    EXPECT_FALSE(app::cachedTagPaperCount(*context, reviews)); // nobody counted behind our back
    // This notification asks for the recount, which runs a turn later; without settle() the count
    // would still read 2.
    platform::NotificationCenter::defaultCenter().post(notification::tagUpdated());
    settle();
    EXPECT_EQ(sidebar->arrayController().count(*reviews), 3);
}

// Actions

TEST_F(TagSidebar, DuplicatingTwiceGivesTwoCopiesCarryingThePapers) {
    defaults().set(common::settings::tagCountScope(), 1);
    open();
    // The row is clicked again on each pass because the list has grown in between. The second copy
    // gets the same label as the first, so a label need not identify a single tag.
    for (int i = 0; i < 2; ++i) {
        sidebar->contextMenu(rowOf(QStringLiteral("Reviews")));
        sidebar->duplicateTag();
        settle();
    }
    const QList<Tag*> copies = app::typedObjects<Tag>(context->fetch(platform::FetchRequest(
        Tag::entityName(),
        platform::Predicate::equal(QStringLiteral("label"), QStringLiteral("Reviews (copy)")))));
    ASSERT_EQ(copies.size(), 2);
    // Both copies must hold Alpha and Beta. Titles are sorted because the order of a tag's papers
    // isn't what is being tested.
    for (const Tag* copy : copies) {
        QStringList titles;
        for (const app::Paper* paper : copy->paperSet())
            titles << *paper->title();
        titles.sort();
        EXPECT_EQ(titles, (QStringList{"Alpha", "Beta"}));
    }
    EXPECT_EQ(listed().count(QStringLiteral("Reviews (copy) 2")), 2);
}

TEST_F(TagSidebar, UntaggingKeepsTheTagAtZeroHiddenUnderMinimumOne) {
    open();
    sidebar->contextMenu(rowOf(QStringLiteral("Reviews")));
    EXPECT_EQ(posted([&] { sidebar->untagPapers(); }, {notification::tagUpdated()}),
              QStringList{"Tag_Updated"});
    // The row disappears with the recount, not with the action. The tag itself survives with no
    // papers, and setting the minimum to 0 brings it back as "Reviews 0".
    settle();
    Tag* reviews = tagNamed(QStringLiteral("Reviews"));
    ASSERT_NE(reviews, nullptr);
    EXPECT_TRUE(reviews->paperSet().isEmpty());
    EXPECT_EQ(rowOf(QStringLiteral("Reviews")), -1);
    sidebar->setTagCountFilter(0);
    EXPECT_TRUE(listed().contains(QStringLiteral("Reviews 0")));
}

TEST_F(TagSidebar, DeletingPostsTagToggledThenRefreshLibrary) {
    open();
    sidebar->contextMenu(rowOf(QStringLiteral("Sleep")));
    // The order matters to this check: the toggle comes first, then the library refresh. The row
    // is gone without settle(), so deleting a tag updates the list directly instead of waiting for
    // a recount.
    EXPECT_EQ(posted([&] { sidebar->deleteTag(); },
                     {notification::tagToggled(), notification::refreshLibrary()}),
              (QStringList{"Tag_Toggled", "Refresh_Library"}));
    EXPECT_EQ(tagNamed(QStringLiteral("Sleep")), nullptr);
    EXPECT_EQ(rowOf(QStringLiteral("Sleep")), -1);
}

TEST_F(TagSidebar, ActionsWithoutAClickedRowDoNothing) {
    open();
    // Row -1 stands for a click that hit no tag, the same value rowOf() gives for an unlisted one.
    sidebar->contextMenu(-1);
    const QStringList all = {notification::tagToggled(), notification::tagUpdated(),
                             notification::refreshLibrary(), notification::search()};
    // Runs the six actions through member pointers, watching all four notifications. Renaming
    // opens a popover rather than posting straight away, so its absence is checked separately.
    for (void (TagsViewController::*action)() :
         {&TagsViewController::toggleFilter, &TagsViewController::duplicateTag,
          &TagsViewController::untagPapers, &TagsViewController::deleteTag,
          &TagsViewController::searchUntagged, &TagsViewController::renameTag})
        EXPECT_TRUE(posted([&] { (sidebar.get()->*action)(); }, all).isEmpty());
    EXPECT_EQ(sidebar->renamePopover(), nullptr);
}

TEST_F(TagSidebar, UntaggedSearchAndToggleFilterPost) {
    defaults().set(common::settings::tagCountScope(), 1);
    open();
    QObject owner;
    // Holds the payload of the last search posted. It carries the tag's label as text, not the tag
    // object.
    QVariantMap info;
    platform::NotificationCenter::defaultCenter().addObserver(
        &owner, notification::search(),
        [&](const platform::Notification& n) { info = n.userInfo; });
    sidebar->contextMenu(rowOf(QStringLiteral("Sleep")));
    sidebar->searchUntagged();
    EXPECT_EQ(info, (QVariantMap{{"Untagged", "Sleep"}}));

    // Acts on the row clicked above, Sleep. The tag is active as soon as the call returns, but it
    // moves to the top of the list with the recount, hence settle() before the row is checked.
    EXPECT_EQ(posted([&] { sidebar->toggleFilter(); }, {notification::tagToggled()}),
              QStringList{"Tag_Toggled"});
    EXPECT_TRUE(tagNamed(QStringLiteral("Sleep"))->active());
    settle();
    EXPECT_EQ(rowOf(QStringLiteral("Sleep")), 0); // active tags first
}

TEST_F(TagSidebar, RenamePopoverMergesInOrderAndOutsideClickRenamesNothing) {
    open();
    // The table gets a size and is shown so that the popover has a real row to open at.
    sidebar->tableView()->resize(300, 300);
    sidebar->tableView()->show();
    QCoreApplication::processEvents();
    sidebar->contextMenu(rowOf(QStringLiteral("Empty")));
    sidebar->renameTag();
    // A guarded pointer, because the popover may be deleted as it closes. It then turns null, and
    // the check after the click accepts either a deleted or a hidden popover.
    QPointer<app::RenameTagViewController> popover = sidebar->renamePopover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->labelField()->text(), QStringLiteral("Empty"));
    // The text is changed before the click outside, so that a rename wrongly applied on closing
    // would show up as a tag named "Renamed".
    popover->labelField()->setText(QStringLiteral("Renamed"));
    // A click outside the popover closes it (the press does; the release, which a test that
    // pressed must send too, leaves no button held for later tests).
    QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_TRUE(!popover || !popover->isVisible());
    EXPECT_NE(tagNamed(QStringLiteral("Empty")), nullptr);
    EXPECT_EQ(tagNamed(QStringLiteral("Renamed")), nullptr);

    // Renaming to another tag's label moves the papers there.
    sidebar->contextMenu(rowOf(QStringLiteral("Empty")));
    sidebar->renameTag();
    popover = sidebar->renamePopover();
    ASSERT_TRUE(popover);
    // Reviews holds Alpha and Beta and Empty holds Gamma, so the merged tag ends with 3 papers.
    // Return commits the text, unlike the click outside.
    popover->labelField()->setText(QStringLiteral("Reviews"));
    EXPECT_EQ(posted([&] { QTest::keyClick(popover->labelField(), Qt::Key_Return); },
                     {notification::tagToggled(), notification::tagUpdated()}),
              (QStringList{"Tag_Toggled", "Tag_Updated"}));
    settle();
    EXPECT_EQ(tagNamed(QStringLiteral("Reviews"))->paperSet().size(), 3);
    EXPECT_TRUE(listed().contains(QStringLiteral("Reviews 3")));
}

TEST_F(TagSidebar, CopyPutsTheWellRatedURLsOrLeavesTheClipboard) {
    open();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A marker text: if copying finds nothing to copy, the clipboard must still hold it rather
    // than become empty.
    clipboard->setText(QStringLiteral("before"));
    sidebar->selectTag(*tagNamed(QStringLiteral("Empty"))); // its paper has no URL
    sidebar->copy();
    sidebar->copyMarkdown(); // nor notes
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));

    sidebar->selectTag(*tagNamed(QStringLiteral("ME")));
    // Zeta (undated) before Alpha; Gamma has no URL and Eta is rated 1.
    sidebar->tableView()->setFocus();
    // Goes through the platform's copy shortcut, so the table's key handling is tested along with
    // the copying.
    QTest::keySequence(sidebar->tableView(), QKeySequence::Copy);
    EXPECT_EQ(clipboard->text(), QStringLiteral("https://z.example/z\nhttps://a.example/a"));
    // Plain text must be the sole format, so that a paste yields just the lines of URLs.
    EXPECT_EQ(clipboard->mimeData()->formats(), QStringList{"text/plain"});

    // Papers come in the same order as the URLs, with a rule between them. The heading shows the
    // year in brackets when there is a date: Alpha gets "(2020)", the undated Zeta gets nothing.
    sidebar->copyMarkdown();
    const QStringList parts = clipboard->text().split(QStringLiteral("\n\n----\n\n"));
    ASSERT_EQ(parts.size(), 2) << clipboard->text().toStdString();
    EXPECT_TRUE(parts[0].startsWith(QStringLiteral("[Zeta](https://z.example/z)\n\n")))
        << parts[0].toStdString();
    EXPECT_TRUE(parts[0].contains(QStringLiteral("note six")));
    EXPECT_TRUE(parts[1].startsWith(QStringLiteral("[Alpha](https://a.example/a) (2020)\n\n")))
        << parts[1].toStdString();
}

TEST_F(TagSidebar, ReturnEnterAndDoubleClickToggleOnlyARealTag) {
    open();
    app::TagsTableView* table = sidebar->tableView();
    table->resize(300, 400);
    table->show();
    QCoreApplication::processEvents();
    const QStringList toggle = {notification::toggleTag()};
    // A double-click arrives as a click, then the double-click on the same point and its
    // release.
    const auto doubleClick = [&](QPoint at) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
    };
    // No tag is selected yet, so Return has nothing to toggle.
    EXPECT_TRUE(posted([&] { QTest::keyClick(table, Qt::Key_Return); }, toggle).isEmpty());
    // Five pixels above the bottom edge of a 400 pixel high table, well under its four rows. The
    // assertion makes sure that the point really misses them.
    const QPoint below(20, table->viewport()->height() - 5);
    ASSERT_FALSE(table->indexAt(below).isValid());
    EXPECT_TRUE(posted([&] { doubleClick(below); }, toggle).isEmpty());

    QVariant carried;
    QObject owner;
    platform::NotificationCenter::defaultCenter().addObserver(
        &owner, notification::toggleTag(),
        [&](const platform::Notification& n) { carried = n.userInfo.value("Tag"); });
    sidebar->selectTag(*tagNamed(QStringLiteral("Sleep")));
    EXPECT_EQ(posted([&] { QTest::keyClick(table, Qt::Key_Return); }, toggle).size(), 1);
    // The keypad's Enter is a different key code from Return and arrives with its own modifier, so
    // it needs a separate check.
    EXPECT_EQ(
        posted([&] { QTest::keyClick(table, Qt::Key_Enter, Qt::KeypadModifier); }, toggle).size(),
        1);
    EXPECT_EQ(carried.value<platform::ManagedObject*>(), tagNamed(QStringLiteral("Sleep")));
    const QRect row = table->visualRect(sidebar->model().index(rowOf(QStringLiteral("ME")), 0));
    // One notification for the whole sequence means that the plain click before the double-click
    // doesn't toggle anything by itself.
    EXPECT_EQ(posted([&] { doubleClick(row.center()); }, toggle).size(), 1);
    EXPECT_EQ(carried.value<platform::ManagedObject*>(), tagNamed(QStringLiteral("ME")));
    // Other keys move the selection as in any table.
    sidebar->selectTag(*tagNamed(QStringLiteral("Empty")));
    // Empty is the first row and ME the second, so Down must select ME.
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(sidebar->selectedTag(), tagNamed(QStringLiteral("ME")));
}

TEST_F(TagSidebar, ToggleTagSelectsTheTagOnTheNextTurn) {
    open();
    Tag* sleep = tagNamed(QStringLiteral("Sleep"));
    // The payload is stored as a ManagedObject pointer, the type under which the previous test
    // reads it back, so the tag is cast before it is wrapped.
    platform::NotificationCenter::defaultCenter().post(
        notification::toggleTag(),
        {{"Tag", QVariant::fromValue(static_cast<platform::ManagedObject*>(sleep))}});
    // Still null right after the post: the selection is put off to the next turn, and doing it at
    // once would fail here.
    EXPECT_EQ(sidebar->selectedTag(), nullptr);
    settle();
    EXPECT_EQ(sidebar->selectedTag(), sleep);
}

// Drops

class TagDrops : public TagSidebar {
protected:
    // Opens the sidebar with default settings and shows the table, since the drop tests aim at row
    // positions, which need a laid-out view.
    TagDrops() {
        open();
        table = sidebar->tableView();
        table->resize(300, 400);
        table->show();
        QCoreApplication::processEvents();
    }
    // Papers travel as the URIs of their object IDs, and titles that match no paper are skipped.
    // The caller owns the returned data and must keep it alive until the drag events have been
    // sent.
    QMimeData* drag(const QStringList& titles) {
        auto* data = new QMimeData;
        QStringList uris;
        for (platform::ManagedObject* object :
             context->fetch(platform::FetchRequest(app::Paper::entityName())))
            if (titles.contains(*object->text(QStringLiteral("title"))))
                uris << object->objectID().uriRepresentation();
        hostkit::setDragItems(*data, hostkit::paperDrag(), uris);
        return data;
    }
    // Joins the first column's rectangle with the count column's, so that the centre is the middle
    // of the whole row. An unlisted tag gives an empty rectangle.
    QRect rowRect(const QString& label) {
        const int row = rowOf(label);
        return table->visualRect(sidebar->model().index(row, 0))
            .united(table->visualRect(sidebar->model().index(row, TagsTableModel::Count)));
    }
    // More than copying is offered, so a move answered with the copy action shows the table's own
    // choice.
    static constexpr Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    // A drag as the window system delivers it: it enters the viewport and moves to the point.
    // Moves and drops reach only a widget that took the entry.
    bool dragTo(QMimeData* data, QPoint at) {
        QDragEnterEvent enter(at, offered, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(table->viewport(), &enter);
        QDragMoveEvent move(at, offered, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(table->viewport(), &move);
        return move.isAccepted() && move.dropAction() == Qt::CopyAction;
    }
    // Ends the drag with a leave event, so that the table is not left in the middle of a drag when
    // the next one starts.
    bool moveAccepted(QMimeData* data, QPoint at) {
        const bool accepted = dragTo(data, at);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(table->viewport(), &leave);
        return accepted;
    }
    // The drop is sent even if the move was refused, so the table has to turn down a bad drop by
    // itself. No leave event follows, since a drop ends the drag.
    bool drop(QMimeData* data, QPoint at) {
        dragTo(data, at);
        QDropEvent event(at, offered, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(table->viewport(), &event);
        return event.isAccepted();
    }
    app::TagsTableView* table = nullptr;
};

TEST_F(TagDrops, OnARowTheDraggedPapersGetTheTagOnce) {
    // Alpha lacks the tag Sleep and Delta already has it, which covers a gained and a repeated
    // membership in one drop. Sleep goes from 3 papers to 4, not 5.
    std::unique_ptr<QMimeData> data(drag({"Alpha", "Delta"}));
    const QPoint centre = rowRect(QStringLiteral("Sleep")).center();
    EXPECT_TRUE(moveAccepted(data.get(), centre));
    Tag* sleep = tagNamed(QStringLiteral("Sleep"));
    app::Paper* delta = nullptr;
    for (app::Paper* paper : sleep->paperSet())
        if (paper->title() == QStringLiteral("Delta")) delta = paper;
    ASSERT_NE(delta, nullptr);
    // Taken before the drop, so that Delta's last opened date can be shown to move even though its
    // tags don't change.
    const QDateTime before = QDateTime::currentDateTime();

    // One notification for the whole drop, not one for each of the two papers.
    EXPECT_EQ(posted([&] { EXPECT_TRUE(drop(data.get(), centre)); }, {notification::tagUpdated()}),
              QStringList{"Tag_Updated"});
    settle();
    EXPECT_EQ(sleep->paperSet().size(), 4); // Delta already carried it
    EXPECT_GE(*delta->supplementaryData()->lastOpened(), before);
    EXPECT_TRUE(listed().contains(QStringLiteral("Sleep 4")));
}

// Where a user meets a drop's save: the library, opened again, holds the dropped papers' new tag
// beside the tags they had, and their new date; after Undo and the next save, only the tags they
// had. A save writes only what changed, so both the gained and the lost member must reach it.
TEST_F(TagDrops, ADropAndItsUndoAreWhatTheLibraryHoldsAfterTheNextSave) {
    // Has to be in place before the drop, or there would be nothing recorded to undo.
    context->setUndoManager(std::make_unique<platform::UndoManager>());
    // Reads through a freshly opened library, not the test's context, so unsaved changes can't
    // show up. Sorting by title and by label makes the lines comparable, as in "Alpha:ME,Reviews".
    const auto stored = [this] {
        QStringList found;
        const auto library = read();
        for (platform::ManagedObject* object : library->fetch(
                 platform::FetchRequest(app::Paper::entityName(), std::nullopt,
                                        {platform::SortDescriptor(QStringLiteral("title"))}))) {
            const auto* paper = static_cast<app::Paper*>(object);
            found << *paper->title() + u':' + paper->sortedTagLabels().join(u',');
        }
        return found;
    };
    const QStringList before = {"Alpha:ME,Reviews", "Beta:Reviews", "Delta:Sleep",
                                "Epsilon:",         "Eta:ME",       "Gamma:Empty,ME,Sleep",
                                "Zeta:ME,Sleep"};
    ASSERT_EQ(stored(), before);
    // A second of slack keeps the comparison valid if the stored date is less precise than the
    // clock.
    const QDateTime dropped = QDateTime::currentDateTimeUtc().addSecs(-1);
    // Alpha already has two tags and Epsilon has none, so the undo must restore one paper to its
    // old tags and the other to an empty set.
    std::unique_ptr<QMimeData> data(drag({"Alpha", "Epsilon"}));
    ASSERT_TRUE(drop(data.get(), rowRect(QStringLiteral("Sleep")).center()));
    settle();
    context->save();
    EXPECT_EQ(stored(),
              QStringList({"Alpha:ME,Reviews,Sleep", "Beta:Reviews", "Delta:Sleep", "Epsilon:Sleep",
                           "Eta:ME", "Gamma:Empty,ME,Sleep", "Zeta:ME,Sleep"}));
    // Kept in a variable because the fetched papers belong to this context and are used after the
    // fetch.
    const auto reopened = read();
    const QList<platform::ManagedObject*> epsilon = reopened->fetch(platform::FetchRequest(
        app::Paper::entityName(),
        platform::Predicate::equal(QStringLiteral("title"), QStringLiteral("Epsilon"))));
    ASSERT_EQ(epsilon.size(), 1);
    const std::optional<QDateTime> opened =
        static_cast<app::Paper*>(epsilon[0])->supplementaryData()->lastOpened();
    ASSERT_TRUE(opened);
    EXPECT_GE(*opened, dropped);

    context->undoManager()->undo();
    settle();
    // Undo changes just the context; this save has to write the lost memberships for the reopened
    // library to match the starting list.
    context->save();
    EXPECT_EQ(stored(), before);
}

TEST_F(TagDrops, BetweenRowsAndBelowThemNoDropIsOffered) {
    std::unique_ptr<QMimeData> data(drag({"Alpha"}));
    const QRect second = rowRect(QStringLiteral("ME"));
    // The top pixel of ME's row lies on its border with the row above, which counts as between
    // rows although the point is inside the rectangle.
    EXPECT_FALSE(moveAccepted(data.get(), QPoint(second.center().x(), second.top())));
    EXPECT_FALSE(moveAccepted(data.get(), QPoint(20, table->viewport()->height() - 5)));
    // Sends the drop itself at the refused point, which must be refused as well.
    EXPECT_FALSE(drop(data.get(), QPoint(second.center().x(), second.top())));
    // Other data is not taken even on a row.
    QMimeData text;
    // The text is a real paper's title, so it is the kind of data that gets refused, not its
    // content.
    text.setText(QStringLiteral("Alpha"));
    EXPECT_FALSE(moveAccepted(&text, second.center()));
}

TEST_F(TagDrops, UnknownPapersAreTakenAndChangeNothing) {
    QMimeData data;
    // A well-formed paper URI that matches nothing in this library, as a drag can carry.
    hostkit::setDragItems(data, hostkit::paperDrag(),
                          {QStringLiteral("x-coredata://00000000-0000-0000-0000-000000000001/"
                                          "Paper/p1")});
    Tag* sleep = tagNamed(QStringLiteral("Sleep"));
    const QPoint centre = rowRect(QStringLiteral("Sleep")).center();
    // The drop is accepted and posts its notification all the same, yet Sleep keeps Gamma, Delta
    // and Zeta, and the context has nothing to save.
    EXPECT_EQ(posted([&] { EXPECT_TRUE(drop(&data, centre)); }, {notification::tagUpdated()}),
              QStringList{"Tag_Updated"});
    EXPECT_EQ(sleep->paperSet().size(), 3);
    EXPECT_FALSE(context->hasChanges());
}

} // namespace

/*
 * Runs the papers table's commands on real papers and tags and checks what they leave behind. A
 * test creates papers, selects them through the fixture, then calls a command directly or triggers
 * an item of the context menu. Results show up in the model objects, on the clipboard, in the
 * lists where the fixture records service calls, or in its count of posted notifications. Those
 * lists and counts grow through a test, so a later check compares with the running total.
 * Templates and favourites outlast a test, so the tests that store them remove them at the end.
 */
#include "PapersTableFixture.h"

#include "app/model/TagQueries.h"
#include "app/text/ClipboardFavoritesStore.h"
#include "app/window/PapersTableCommands.h"

#include "common/PapersTableTexts.h"
#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"

#include <QAction>
#include <QMenu>

using app::Paper;
using app::PapersTableCommands;
namespace notification = common::notification;

namespace {

class PapersTableCommandsTest : public PapersTable {
protected:
    PapersTableCommands& commands() { return library->commands(); }

    // Padded numbers such as Paper 007 make the order by title equal to the order of creation, and
    // every paper has an address of its own so that copy() yields one line for each.
    QList<Paper*> papers(int count) {
        QList<Paper*> made;
        for (int i = 0; i < count; ++i) {
            made << paper(QStringLiteral("Paper %1").arg(i, 3, 10, QLatin1Char('0')));
            made.last()->setUrl(QUrl(QStringLiteral("https://example.org/%1").arg(i)));
        }
        return made;
    }

    // The visible items' texts, "-" for a separator.
    static QStringList titles(const QMenu& menu) {
        QStringList found;
        for (const QAction* item : menu.actions())
            if (item->isVisible())
                found << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return found;
    }
    // Takes the text as the menu holds it, with doubled ampersands. The action belongs to the menu
    // and goes with it; a null pointer means no such item.
    static QAction* item(const QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text() == text) return action;
        return nullptr;
    }
};

// Papers are joined in selection order. Plain copy skips a paper without an address, so Beta
// leaves no empty line, whereas the template and Markdown copies keep it.
TEST_F(PapersTableCommandsTest, CopyCommandsWriteTheirTextsAsPlainTextOnly) {
    Paper* first = paper(QStringLiteral("Alpha"));
    first->setUrl(QUrl(QStringLiteral("https://example.org/a")));
    first->setPublicationDate(QDateTime(QDate(2020, 5, 1), QTime(12, 0)));
    first->supplementaryData()->setNotes(QStringLiteral("First notes"));
    Paper* middle = paper(QStringLiteral("Beta")); // no URL, year or notes
    Paper* last = paper(QStringLiteral("Gamma"));
    last->setUrl(QUrl(QStringLiteral("https://example.org/c")));
    select({first, middle, last});
    auto& defaults = platform::UserDefaults::standard();
    defaults.set(common::settings::copyTemplate(), QStringLiteral("T: {{TITLE}}"));
    defaults.set(common::settings::copyAlternateTemplate(), QStringLiteral("A: {{TITLE}}"));

    // In the Markdown case each paper is its link, a blank line and its notes, with a blank line,
    // ---- and a blank line between papers. Beta has no address, year or notes, which gives empty
    // parentheses, no year and two newlines with nothing after them; the separator's own two then
    // make four in a row.
    const struct {
        void (PapersTableCommands::*command)();
        QString expected;
    } cases[] = {
        {&PapersTableCommands::copy, "https://example.org/a\nhttps://example.org/c"},
        {&PapersTableCommands::copyWithTemplate, "T: Alpha\n\nT: Beta\n\nT: Gamma"},
        {&PapersTableCommands::copyWithAlternateTemplate, "A: Alpha\n\nA: Beta\n\nA: Gamma"},
        {&PapersTableCommands::copyMarkdown,
         "[Alpha](https://example.org/a) (2020)\n\nFirst notes\n\n----\n\n[Beta]()\n\n\n\n----"
         "\n\n[Gamma](https://example.org/c)\n\n"},
    };
    for (const auto& c : cases) {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        (commands().*c.command)();
        EXPECT_EQ(clipboardText(), c.expected);
        EXPECT_EQ(clipboardFormats(), QStringList{QStringLiteral("text/plain")});
    }

    // Nothing selected: the clipboard is cleared and holds an empty text.
    select({});
    commands().copy();
    EXPECT_EQ(clipboardText(), QString());
    EXPECT_EQ(clipboardFormats(), QStringList{QStringLiteral("text/plain")});
    defaults.removeObject(common::settings::copyTemplate());
    defaults.removeObject(common::settings::copyAlternateTemplate());
}

// The limits are inclusive: 200 papers can be copied and 20 refreshed. With one more the command
// does nothing, instead of handling the first 200 or 20.
TEST_F(PapersTableCommandsTest, CopyLimitIs200AndRefreshLimitIs20) {
    const QList<Paper*> many = papers(201);
    const QList<void (PapersTableCommands::*)()> copies = {
        &PapersTableCommands::copy, &PapersTableCommands::copyWithTemplate,
        &PapersTableCommands::copyWithAlternateTemplate, &PapersTableCommands::copyMarkdown};
    select(many);
    for (const auto command : copies) {
        // This text must survive, since a refused copy neither clears nor replaces the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        (commands().*command)();
        EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    }
    select(many.mid(0, 200));
    commands().copy();
    EXPECT_EQ(clipboardText().split(QLatin1Char('\n')).size(), 200);

    select(many.mid(0, 21));
    commands().refreshPapers();
    EXPECT_TRUE(enqueued.isEmpty());
    select(many.mid(0, 20));
    commands().refreshPapers();
    // The whole selection goes out in one call, not one call per paper.
    ASSERT_EQ(enqueued.size(), 1);
    EXPECT_EQ(enqueued.first().size(), 20);
    EXPECT_EQ(headOnlyIgnored, QList<bool>{false});
    EXPECT_TRUE(duplicatesSearched.isEmpty());
}

// Alt changes the meaning by count: with one paper it starts the duplicate search and queues
// nothing, with two it queues both and sets the flag that ignores head-only fetching.
TEST_F(PapersTableCommandsTest, RefreshWithAltSearchesDuplicatesOfOnePaperOrFetchesInFull) {
    const QList<Paper*> two = papers(2);
    holdAlt(true);
    select({two.first()});
    commands().refreshPapers();
    EXPECT_EQ(duplicatesSearched, QList<const Paper*>{two.first()});
    EXPECT_TRUE(enqueued.isEmpty());
    select(two);
    commands().refreshPapers();
    ASSERT_EQ(enqueued.size(), 1);
    EXPECT_EQ(enqueued.first(), two);
    EXPECT_EQ(headOnlyIgnored, QList<bool>{true});
    QCoreApplication::sendPostedEvents(); // the search's own context lets go
}

TEST_F(PapersTableCommandsTest, ToggleReadTreatsAMixedPairAsUnreadThenUnmarksBoth) {
    Paper* read = paper(QStringLiteral("Read"));
    // A date far from now reveals whether marking the pair overwrites the date of the paper
    // already read.
    const QDateTime readOn(QDate(2024, 1, 2), QTime(3, 4));
    read->setRead(true);
    read->supplementaryData()->setReadDate(readOn);
    Paper* unread = paper(QStringLiteral("Unread"));
    select({read, unread});
    // One unread paper is enough for the pair to count as unread, so this marks both.
    commands().toggleRead();
    EXPECT_TRUE(read->read());
    EXPECT_TRUE(unread->read());
    EXPECT_EQ(read->supplementaryData()->readDate(), readOn);
    EXPECT_TRUE(unread->supplementaryData()->readDate().has_value());
    // Now both are read, so the same command unmarks them and takes the read dates away, the old
    // one included.
    commands().toggleRead();
    EXPECT_FALSE(read->read());
    EXPECT_FALSE(unread->read());
    EXPECT_FALSE(read->supplementaryData()->readDate().has_value());
    EXPECT_FALSE(unread->supplementaryData()->readDate().has_value());
}

TEST_F(PapersTableCommandsTest, PriorityPostsOncePerPaperSwitchedOnAndUnreadsThem) {
    const QList<Paper*> three = papers(3);
    for (Paper* each : three) {
        each->setRead(true);
        each->supplementaryData()->setReadDate(QDateTime::currentDateTime());
    }
    select(three);
    commands().togglePriorityRead();
    EXPECT_EQ(postsOf(notification::deferRefreshLibrary()), 3);
    for (const Paper* each : three) {
        EXPECT_TRUE(each->supplementaryData()->priorityRead());
        EXPECT_FALSE(each->read());
        EXPECT_FALSE(each->supplementaryData()->readDate().has_value());
    }
    commands().togglePriorityRead(); // all marked: they are unmarked, nothing posted
    EXPECT_EQ(postsOf(notification::deferRefreshLibrary()), 3);
    for (const Paper* each : three)
        EXPECT_FALSE(each->supplementaryData()->priorityRead());
}

// With two papers selected the command leaves both alone; it does not flip the first. Both flags
// start out false.
TEST_F(PapersTableCommandsTest, OpenAccessFlipsOnlyForExactlyOnePaper) {
    const QList<Paper*> two = papers(2);
    select(two);
    commands().toggleOpenAccess();
    EXPECT_FALSE(two[0]->supplementaryData()->openAccess());
    EXPECT_FALSE(two[1]->supplementaryData()->openAccess());
    select({two[0]});
    commands().toggleOpenAccess();
    EXPECT_TRUE(two[0]->supplementaryData()->openAccess());
}

TEST_F(PapersTableCommandsTest, OnlyResettingDateAddedRearrangesTheTable) {
    Paper* older = paper(QStringLiteral("Older"));
    Paper* newer = paper(QStringLiteral("Newer"));
    older->setDateAdded(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    newer->setDateAdded(QDateTime(QDate(2021, 1, 1), QTime(0, 0)));
    // Equal dates in both fields give older, newer under either sort key, so a changed order can
    // be put down to the command.
    older->setPublicationDate(older->dateAdded());
    newer->setPublicationDate(newer->dateAdded());
    const auto shown = [this] {
        QList<platform::ManagedObject*> objects = array().arrangedObjects();
        return QList<Paper*>{dynamic_cast<Paper*>(objects.value(0)),
                             dynamic_cast<Paper*>(objects.value(1))};
    };
    array().setSortDescriptors({platform::SortDescriptor(QStringLiteral("publicationDate"), true)});
    select({older});
    commands().resetDatePublished();
    EXPECT_EQ(shown(), (QList<Paper*>{older, newer}));
    array().setSortDescriptors({platform::SortDescriptor(QStringLiteral("dateAdded"), true)});
    // Selecting arranges the rows by the new key first, giving older, newer; the reset then moves
    // the older paper's date past that of the newer one, and the table has to follow at once.
    select({older});
    commands().resetDateAdded();
    EXPECT_EQ(shown(), (QList<Paper*>{newer, older}));
}

TEST_F(PapersTableCommandsTest, ClearTagsPostsOncePerActiveTag) {
    tag(QStringLiteral("A"), true);
    tag(QStringLiteral("B"), true);
    tag(QStringLiteral("C"), true);
    app::Tag* off = tag(QStringLiteral("D"));
    context->processPendingChanges();
    commands().clearTags();
    // D was off already and gets no post, hence three and not four.
    EXPECT_EQ(postsOf(notification::tagToggled()), 3);
    EXPECT_TRUE(app::activeTags(*context).isEmpty());
    EXPECT_FALSE(off->active());
}

TEST_F(PapersTableCommandsTest, AuthorsKeywordsAndGenesWorkOnEachSelectedPaper) {
    Paper* with = paper(QStringLiteral("With"));
    // Surnames in capitals become name case while initials stay, and the comma between names
    // becomes a semicolon: SMITH J, JONES K turns into Smith J; Jones K.
    with->setAuthors(QStringLiteral("SMITH J, JONES K"));
    with->supplementaryData()->setKeywords(QStringLiteral("k"));
    Paper* without = paper(QStringLiteral("Without"));
    select({with, without});
    commands().reformatAuthors();
    commands().deleteKeywords();
    commands().extractGenesToNotes();
    EXPECT_EQ(with->authors(), QStringLiteral("Smith J; Jones K"));
    // A paper without authors stays without; it does not receive an empty text.
    EXPECT_FALSE(without->authors().has_value());
    EXPECT_FALSE(with->supplementaryData()->keywords().has_value());
    EXPECT_EQ(genesExtracted, (QList<Paper*>{with, without}));
    // Genes are extracted paper by paper, but the notes notification goes out once for both.
    EXPECT_EQ(postsOf(notification::notesUpdated()), 1);
    select({});
    commands().extractGenesToNotes();
    EXPECT_EQ(postsOf(notification::notesUpdated()), 1);
}

TEST_F(PapersTableCommandsTest, OnePaperMenuListsTheClickedPapersTagsAsSwitches) {
    Paper* tagged = paper(QStringLiteral("Tagged"));
    app::Tag* beta = tag(QStringLiteral("beta"));
    // Labels are added out of order; the menu lists these letters alphabetically without regard to
    // case, so beta follows Alpha.
    tagged->addTags({beta, tag(QStringLiteral("gamma")), tag(QStringLiteral("Alpha")),
                     tag(QStringLiteral("R&D"))});
    Paper* bare = paper(QStringLiteral("Bare"));
    select({tagged});
    // Switched on after the rows were arranged, so that the untagged paper is still shown.
    beta->setActive(true);
    // The clicked row decides, not the selection: the tagged paper is selected, yet the menu for
    // the bare one has no tag items.
    EXPECT_EQ(titles(*library->contextMenu(row(bare))), QStringList{"Copy as Template"});

    std::unique_ptr<QMenu> menu = library->contextMenu(row(tagged));
    EXPECT_EQ(titles(*menu), (QStringList{"Filtered Tags", "Alpha", "beta", "gamma", "R&&D",
                                          "Filter to All", "-", "Copy as Template"}));
    EXPECT_TRUE(item(*menu, "beta")->isChecked());
    EXPECT_FALSE(item(*menu, "Alpha")->isChecked());
    // Qt reads a single ampersand in an action's text as a shortcut mark, so the item's text has
    // it doubled while its data keeps the real label.
    EXPECT_EQ(item(*menu, "R&&D")->data().toString(), QStringLiteral("R&D"));
    item(*menu, "R&&D")->trigger();
    EXPECT_TRUE(app::tag(*context, QStringLiteral("R&D"))->active());
    EXPECT_EQ(postsOf(notification::tagToggled()), 1);
    EXPECT_TRUE(library->contextMenu(-1)->isEmpty()); // below the rows: no menu
}

// The switch works by label: the paper carries the second Shared tag, but the one created first is
// toggled.
TEST_F(PapersTableCommandsTest, ATagSwitchTogglesOnlyTheFirstTagOfItsLabel) {
    app::Tag* first = tag(QStringLiteral("Shared"));
    app::Tag* second = tag(QStringLiteral("Shared"));
    Paper* tagged = paper();
    tagged->addTags({second});
    select({tagged});
    // The menu is a temporary that lives until the end of this statement, long enough for the
    // triggered action.
    item(*library->contextMenu(row(tagged)), "Shared")->trigger();
    EXPECT_TRUE(first->active());
    EXPECT_FALSE(second->active());
}

TEST_F(PapersTableCommandsTest, FilterToAllLeavesExactlyTheClickedPapersTagsActive) {
    app::Tag* a = tag(QStringLiteral("A"));
    app::Tag* b = tag(QStringLiteral("B"));
    app::Tag* c = tag(QStringLiteral("C"));
    Paper* tagged = paper();
    tagged->addTags({a, b});
    // Nothing has to be selected, but the rows must be arranged so that row() can find the paper.
    select({});
    // A table showing only C's papers would not show this one: C goes on once it is shown.
    c->setActive(true);
    item(*library->contextMenu(row(tagged)), "Filter to All")->trigger();
    EXPECT_TRUE(a->active());
    EXPECT_TRUE(b->active());
    EXPECT_FALSE(c->active());
    // Three tags change state, yet the whole switch is announced once.
    EXPECT_EQ(postsOf(notification::tagToggled()), 1);
}

TEST_F(PapersTableCommandsTest, SeveralPapersMenuCopiesTemplatesTagsAndLinksBetweenThem) {
    app::ClipboardFavoritesStore::save(
        {{QUuid::createUuid(), QStringLiteral("Titles"), QStringLiteral("{{TITLE}}")}});
    // Three hundred is above the 200 that the copy commands accept, so this shows that copying
    // through a favourite is not held to that limit.
    QList<Paper*> many;
    for (int i = 0; i < 300; ++i)
        many << paper(QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')));
    select(many);
    std::unique_ptr<QMenu> menu = library->contextMenu(row(many.first()));
    EXPECT_EQ(titles(*menu),
              (QStringList{"Copy Tags to All", "Link All Papers", "-", "Copy as Template"}));
    QMenu* favourites = item(*menu, "Copy as Template")->menu();
    ASSERT_TRUE(favourites);
    ASSERT_EQ(titles(*favourites), QStringList{"Titles"});
    favourites->actions().first()->trigger();
    const QStringList copied = clipboardText().split(QStringLiteral("\n\n"));
    EXPECT_EQ(copied.size(), 300);
    EXPECT_EQ(copied.first(), QStringLiteral("P000"));

    Paper* left = paperWithDOI(QStringLiteral("Left"), QStringLiteral("10.1/left"));
    Paper* right = paperWithDOI(QStringLiteral("Right"), QStringLiteral("10.1/right"));
    app::Tag* a = tag(QStringLiteral("A"));
    app::Tag* b = tag(QStringLiteral("B"));
    left->addTags({a});
    right->addTags({b});
    select({left, right});
    // Replacing the menu destroys the first one; items taken from it must not be used after this.
    menu = library->contextMenu(row(left));
    item(*menu, "Copy Tags to All")->trigger();
    EXPECT_EQ(labels(left->tagsArray(true, false)), (QStringList{"A", "B"}));
    EXPECT_EQ(labels(right->tagsArray(true, false)), (QStringList{"A", "B"}));
    // Linking writes into each paper's notes a text holding the other's DOI, which is why these
    // two papers were made with one.
    item(*menu, "Link All Papers")->trigger();
    EXPECT_TRUE(left->supplementaryData()->notes()->contains(QStringLiteral("10.1/right")));
    EXPECT_TRUE(right->supplementaryData()->notes()->contains(QStringLiteral("10.1/left")));
    // Later tests (and the delegate's defaults) expect the key unset, not an empty list.
    platform::UserDefaults::standard().removeObject(common::settings::clipboardFavorites());
}

} // namespace

/*
 * Checks how the library table's controller combines search text, filter flags and active tags
 * into the list of papers it shows. Toggles and searches change a SearchPredicates value, from
 * which the controller builds its filter; active tags are set on the tag objects and take effect
 * through updateTags(), which setUp() also ties to the tagToggled notification. The tests compare
 * the predicates, the arranged titles and the notifications posted on the way. Changes in the
 * store reach the list once the context has processed its pending changes.
 */
#include "FilterLibrary.h"

#include "app/model/TagQueries.h"
#include "app/window/LibraryArrayController.h"

#include "common/NotificationNames.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/UndoManager.h"

#include <QMessageBox>

#include <functional>

using app::LibraryArrayController;
using app::SearchPredicates;
using app::SearchScope;
namespace notification = common::notification;

namespace {

// The filter and tag notifications posted while it exists, by name.
class Posted : public QObject {
public:
    // Counting starts here, so a test makes this object after its preparations and just before the
    // call it checks. Other notification names are not recorded.
    Posted() {
        for (const QString& name :
             {notification::searchPredicatesUpdated(), notification::ratingFilterUpdated(),
              notification::tagToggled()})
            platform::NotificationCenter::defaultCenter().addObserver(
                this, name, [this](const platform::Notification& n) { names << n.name; });
    }
    int count(const QString& name) const { return int(names.count(name)); }
    // In the order of posting, so a test can check the sequence as well as the number.
    QStringList names;
};

class LibraryArrayControllerTest : public FilterLibrary {
public:
    // Sorting by title gives the expected lists a fixed order that does not depend on how the
    // store returns its rows.
    LibraryArrayControllerTest() {
        controller = std::make_unique<LibraryArrayController>(context);
        controller->setSortDescriptors({platform::SortDescriptor(QStringLiteral("title"))});
    }
    QStringList arranged() const { return titles(controller->arrangedObjects(), false); }

    std::unique_ptr<LibraryArrayController> controller;
};

} // namespace

TEST_F(LibraryArrayControllerTest, EachToggleFromEachStartingState) {
    using Change = std::function<void(SearchPredicates&)>;
    using Toggle = void (LibraryArrayController::*)();
    // The start is applied to blank predicates and the expected change on top of that start, so a
    // case names only the fields its toggle alters.
    struct Case {
        const char* name;
        Toggle toggle;
        Change start;
        Change expected; // applied to the start
        // How many times searchPredicatesUpdated is posted: 2 where the toggle also has to clear a
        // second, conflicting field.
        int refreshes;
    };
    const Change none = [](auto&) {};
    // Read, PDF and notes filters have three states: unset, true and false. Pressing the active
    // one unsets it, and pressing its opposite switches the same field over, which takes one
    // refresh. Several PDFs is a field of its own that excludes both PDF states, so switching
    // between them changes two fields: from no PDF, hasMultiplePDFs becomes true and hasPDF is
    // unset, with 2 refreshes. Ending the read filter also ends readThisYear, while turning it on
    // leaves that flag alone.
    const Case cases[] = {
        {"read from none", &LibraryArrayController::toggleReadFilter, none,
         [](auto& p) { p.read = true; }, 1},
        {"read off, with this year", &LibraryArrayController::toggleReadFilter,
         [](auto& p) { p.read = true, p.readThisYear = true; },
         [](auto& p) { p.read.reset(), p.readThisYear = false; }, 1},
        {"read from unread keeps this year", &LibraryArrayController::toggleReadFilter,
         [](auto& p) { p.read = false, p.readThisYear = true; }, [](auto& p) { p.read = true; }, 1},
        {"unread from none", &LibraryArrayController::toggleUnreadFilter, none,
         [](auto& p) { p.read = false; }, 1},
        {"unread off", &LibraryArrayController::toggleUnreadFilter, [](auto& p) { p.read = false; },
         [](auto& p) { p.read.reset(); }, 1},
        {"unread from read ends this year", &LibraryArrayController::toggleUnreadFilter,
         [](auto& p) { p.read = true, p.readThisYear = true; },
         [](auto& p) { p.read = false, p.readThisYear = false; }, 1},
        {"has PDF from none", &LibraryArrayController::toggleHasPDFFilter, none,
         [](auto& p) { p.hasPDF = true; }, 1},
        {"has PDF off", &LibraryArrayController::toggleHasPDFFilter,
         [](auto& p) { p.hasPDF = true; }, [](auto& p) { p.hasPDF.reset(); }, 1},
        {"has PDF from no PDF", &LibraryArrayController::toggleHasPDFFilter,
         [](auto& p) { p.hasPDF = false; }, [](auto& p) { p.hasPDF = true; }, 1},
        {"several PDFs from none", &LibraryArrayController::toggleMultiplePDFsFilter, none,
         [](auto& p) { p.hasMultiplePDFs = true; }, 1},
        {"several PDFs clears no PDF", &LibraryArrayController::toggleMultiplePDFsFilter,
         [](auto& p) { p.hasPDF = false; },
         [](auto& p) { p.hasMultiplePDFs = true, p.hasPDF.reset(); }, 2},
        {"several PDFs clears has PDF", &LibraryArrayController::toggleMultiplePDFsFilter,
         [](auto& p) { p.hasPDF = true; },
         [](auto& p) { p.hasMultiplePDFs = true, p.hasPDF.reset(); }, 2},
        {"several PDFs off", &LibraryArrayController::toggleMultiplePDFsFilter,
         [](auto& p) { p.hasMultiplePDFs = true; }, [](auto& p) { p.hasMultiplePDFs = false; }, 1},
        {"no PDF from none", &LibraryArrayController::toggleNoPDFFilter, none,
         [](auto& p) { p.hasPDF = false; }, 1},
        {"no PDF off", &LibraryArrayController::toggleNoPDFFilter,
         [](auto& p) { p.hasPDF = false; }, [](auto& p) { p.hasPDF.reset(); }, 1},
        {"no PDF clears several PDFs", &LibraryArrayController::toggleNoPDFFilter,
         [](auto& p) { p.hasMultiplePDFs = true; },
         [](auto& p) { p.hasPDF = false, p.hasMultiplePDFs = false; }, 2},
        {"no PDF from has PDF", &LibraryArrayController::toggleNoPDFFilter,
         [](auto& p) { p.hasPDF = true; }, [](auto& p) { p.hasPDF = false; }, 1},
        {"notes from none", &LibraryArrayController::toggleHasNotesFilter, none,
         [](auto& p) { p.hasNotes = true; }, 1},
        {"notes off", &LibraryArrayController::toggleHasNotesFilter,
         [](auto& p) { p.hasNotes = true; }, [](auto& p) { p.hasNotes.reset(); }, 1},
        {"notes from no notes", &LibraryArrayController::toggleHasNotesFilter,
         [](auto& p) { p.hasNotes = false; }, [](auto& p) { p.hasNotes = true; }, 1},
        {"no notes from none", &LibraryArrayController::toggleNoNotesFilter, none,
         [](auto& p) { p.hasNotes = false; }, 1},
        {"no notes off", &LibraryArrayController::toggleNoNotesFilter,
         [](auto& p) { p.hasNotes = false; }, [](auto& p) { p.hasNotes.reset(); }, 1},
        {"no notes from notes", &LibraryArrayController::toggleNoNotesFilter,
         [](auto& p) { p.hasNotes = true; }, [](auto& p) { p.hasNotes = false; }, 1},
    };
    for (const Case& c : cases) {
        SearchPredicates start;
        c.start(start);
        start.title = QStringLiteral("kept"); // a toggle touches no other field
        controller->setPredicates(start);
        SearchPredicates expected = start;
        c.expected(expected);
        // Made after setPredicates(), so whatever that call posts is not counted for the toggle.
        Posted posted;
        (controller.get()->*c.toggle)();
        EXPECT_EQ(controller->predicates(), expected) << c.name;
        EXPECT_EQ(posted.count(notification::searchPredicatesUpdated()), c.refreshes) << c.name;
        EXPECT_EQ(posted.count(notification::ratingFilterUpdated()), 0) << c.name;
        // Predicates are compared by their text form, to show that the filter in use was rebuilt
        // and not only the stored values.
        EXPECT_EQ(controller->filterPredicate()->predicateFormat(),
                  expected.predicate(QDateTime::currentDateTime())->predicateFormat())
            << c.name;
    }

    struct Rating {
        std::optional<qint16> start;
        int level;
        std::optional<qint16> expected;
    };
    // Level 0 means no rating filter, so 2 followed by 0 ends unset, while -1 is kept as a level
    // of its own. The last case changes nothing and still posts both notifications.
    for (const Rating& r :
         {Rating{{}, 3, 3}, Rating{2, 0, {}}, Rating{{}, -1, -1}, Rating{{}, 0, {}}}) {
        SearchPredicates start;
        start.rating = r.start;
        controller->setPredicates(start);
        Posted posted;
        controller->setRatingFilter(r.level);
        EXPECT_EQ(controller->predicates().rating, r.expected) << r.level;
        // The rating notification comes first here; clearFilters() posts the two in the opposite
        // order.
        EXPECT_EQ(posted.names, (QStringList{notification::ratingFilterUpdated(),
                                             notification::searchPredicatesUpdated()}));
    }
}

TEST_F(LibraryArrayControllerTest, SearchFillsOnlyTheScopesFieldAndKeepsTheFlags) {
    controller->updateTags();
    controller->toggleHasPDFFilter();
    controller->search(QStringLiteral("fatigue"));
    EXPECT_EQ(arranged(),
              (QStringList{"Fatigue in ME/CFS", "Fatigue with ageing", "Nature of fatigue"}));
    // Changing the scope runs no search: the text stays in the title field until the next search()
    // fills authors and empties title.
    controller->setSearchScope(SearchScope::authors);
    EXPECT_EQ(controller->predicates().title, QStringLiteral("fatigue")); // the next search
    controller->search(QStringLiteral("Smith"));
    EXPECT_EQ(controller->predicates().title, std::nullopt);
    EXPECT_EQ(arranged(), (QStringList{"Fatigue in ME/CFS"}));
    // Searching for nothing removes the text but not the PDF flag, so the list grows to the papers
    // with a PDF and not to the whole library.
    controller->search(std::nullopt);
    SearchPredicates flagsOnly;
    flagsOnly.hasPDF = true;
    EXPECT_EQ(controller->predicates(), flagsOnly);
    EXPECT_EQ(arranged(), (QStringList{"Fatigue in ME/CFS", "Fatigue with ageing",
                                       "IL-6 after exercise", "Nature of fatigue"}));
}

TEST_F(LibraryArrayControllerTest, UntaggedScopeLeavesOutPapersCarryingTheNamedTags) {
    controller->updateTags();
    controller->setSearchScope(SearchScope::untagged);
    // The text is split at the bar into tag names, which are resolved to tag objects for the
    // exclusions. Lacking both tags is not enough to be listed: of the library's 12 papers, only
    // the two untagged ones that name a tag in their title remain.
    controller->search(QStringLiteral("Cancer|Ageing"));
    EXPECT_EQ(Library::labels(controller->predicates().toBeTaggedExclusions),
              (QStringList{"Cancer", "Ageing"}));
    // "Cancer and ageing" carries Cancer, "Fatigue with ageing" carries Ageing.
    EXPECT_EQ(arranged(), (QStringList{"Ageing mice", "Cancer cells"}));
}

TEST_F(LibraryArrayControllerTest, ClearingPostsOnlyWhatItChanges) {
    // From here on the controller answers tagToggled by itself, and the full list is back after
    // clearFilters() below without a call to updateTags().
    controller->setUp();
    controller->updateTags();
    {
        // With no filter set, clearing has to stay silent.
        Posted posted;
        controller->clearFilters();
        EXPECT_TRUE(posted.names.isEmpty());
    }
    app::tag(*context, QStringLiteral("Cancer"))->setActive(true);
    controller->updateTags();
    EXPECT_EQ(arranged(), (QStringList{"Cancer and ageing"}));
    {
        Posted posted;
        controller->clearFilters();
        // Only a tag was active, so neither the search nor the rating notification may appear.
        EXPECT_EQ(posted.names, QStringList{notification::tagToggled()});
        EXPECT_TRUE(app::activeTags(*context).isEmpty());
        EXPECT_EQ(arranged().size(), 12);
    }
    controller->setRatingFilter(3);
    {
        Posted posted;
        controller->clearFilters();
        // No tag is active any more, so tagToggled is missing this time.
        EXPECT_EQ(posted.names, (QStringList{notification::searchPredicatesUpdated(),
                                             notification::ratingFilterUpdated()}));
        EXPECT_EQ(controller->predicates(), SearchPredicates());
    }
}

TEST_F(LibraryArrayControllerTest, ActiveTagsThatNoPaperSharesShowNothingUntilTheLastGoesOff) {
    controller->updateTags();
    app::Tag* cancer = app::tag(*context, QStringLiteral("Cancer"));
    app::Tag* ageing = app::tag(*context, QStringLiteral("Ageing"));
    cancer->setActive(true);
    ageing->setActive(true);
    // A paper must carry every active tag. Cancer and Ageing each have one paper but share none,
    // and the result is an empty list, not a missing filter.
    controller->updateTags();
    EXPECT_TRUE(controller->arrangedObjects().isEmpty());
    cancer->setActive(false);
    controller->updateTags();
    EXPECT_EQ(arranged(), (QStringList{"Fatigue with ageing"}));
    // With no active tag left the tag filter is gone, and all 12 papers return.
    ageing->setActive(false);
    controller->updateTags();
    EXPECT_EQ(arranged().size(), 12);
}

TEST_F(LibraryArrayControllerTest, FollowsTheStoresInsertsAndDeletesAndUndo) {
    // Set before the deletion further down, which could not be undone without it.
    context->setUndoManager(std::make_unique<platform::UndoManager>());
    controller->setUp();
    app::tag(*context, QStringLiteral("Cancer"))->setActive(true);
    context->save();
    controller->updateTags();
    // Tag and text apply together: "Cancer cells" matches the text but does not carry the active
    // tag, so it is left out.
    controller->search(QStringLiteral("c"));
    ASSERT_EQ(arranged(), (QStringList{"Cancer and ageing"}));

    // Three papers saved by a child: only the one carrying the active tag joins, in its place.
    auto child = context->newChildContext();
    // The child's objects are made and saved inside its own block, and the save hands them to the
    // parent context.
    child->performAndWait([&] {
        // The eighth character decides who gets the tag: it is 'a' only in "Cancer aardvark",
        // against 'e' in "Cancer elsewhere" and a space in "Another cancer". All three match the
        // search text, so the tag alone makes the difference.
        for (const char* title : {"Cancer aardvark", "Cancer elsewhere", "Another cancer"}) {
            auto* made = child->insertObject<app::Paper>(app::Paper::entityName());
            made->setTitle(QString::fromLatin1(title));
            if (title[7] == 'a') made->tag(QStringLiteral("Cancer"));
        }
        child->save();
    });
    // Called before each look at the list, so that the controller has been told of the inserts,
    // the deletion or the undo.
    context->processPendingChanges();
    EXPECT_EQ(arranged(), (QStringList{"Cancer aardvark", "Cancer and ageing"}));

    // A deleted selected paper leaves the table and the selection; Undo brings it back.
    context->undoManager()->removeAllActions();
    // Stays null if the title is not in the list, and the check below then ends the test before
    // the pointer is used.
    app::Paper* atlas = nullptr;
    for (platform::ManagedObject* object : controller->arrangedObjects())
        if (object->text(QStringLiteral("title")) == QStringLiteral("Cancer aardvark"))
            atlas = dynamic_cast<app::Paper*>(object);
    ASSERT_TRUE(atlas);
    controller->setSelectedObjects({atlas});
    context->deleteObject(atlas);
    context->processPendingChanges();
    EXPECT_EQ(arranged(), (QStringList{"Cancer and ageing"}));
    EXPECT_TRUE(controller->selectedObjects().isEmpty());
    // The stack was emptied after the inserts, so this reverts the deletion alone. The paper can
    // only return to the list if its link to the active tag is restored with it.
    context->undoManager()->undo();
    context->processPendingChanges();
    EXPECT_EQ(arranged(), (QStringList{"Cancer aardvark", "Cancer and ageing"}));
}

TEST_F(LibraryArrayControllerTest, SetUpOnceObservesTagToggledOnce) {
    controller->setUp();
    const auto background = controller->backgroundContext();
    ASSERT_TRUE(background);
    EXPECT_EQ(background->parentContext(), context.get());
    // A second call must keep the background context and must not add a second observer, which
    // would make the count below 2.
    controller->setUp();
    EXPECT_EQ(controller->backgroundContext(), background);
    controller->updateTags();
    int updates = 0;
    // Connected after updateTags(), so only the change caused by the notification is counted.
    QObject::connect(controller.get(), &platform::ArrayController::arrangedObjectsChanged,
                     [&] { ++updates; });
    platform::NotificationCenter::defaultCenter().post(notification::tagToggled());
    EXPECT_EQ(updates, 1);
}

TEST_F(LibraryArrayControllerTest, TypingOnNarrowsToWhatAFullEvaluationKeeps) {
    controller->updateTags();
    controller->setSearchScope(SearchScope::any);
    // The yardstick: the current predicates judged over the whole content, without regard to what
    // the list showed before.
    const auto full = [&] {
        return titles(context->filtered(controller->content(), *controller->predicates().predicate(
                                                                   QDateTime::currentDateTime())),
                      false);
    };
    // Each text extends the last, so a match for the longer one is also a match for the shorter,
    // and the controller may narrow the list it already has. The result must equal the full
    // evaluation either way.
    for (const char* typed : {"f", "fa", "fat"}) {
        controller->search(QString::fromLatin1(typed));
        EXPECT_EQ(arranged(), full()) << typed;
    }
    // A paper edited between keystrokes is judged again on the next one.
    byTitle(QStringLiteral("Sleep"))->setTitle(QStringLiteral("Sleep fatigue"));
    context->processPendingChanges();
    // The edited paper now matches although its old title did not, so narrowing the previous list
    // alone could miss it.
    for (const char* typed : {"fati", "fatig", "fatigue"}) {
        controller->search(QString::fromLatin1(typed));
        EXPECT_EQ(arranged(), full()) << typed;
    }
    EXPECT_TRUE(arranged().contains("Sleep fatigue"));
    // Shorter text can match more papers, so the list has to widen again and cannot be taken from
    // the narrower one.
    controller->search(QStringLiteral("fat"));
    EXPECT_EQ(arranged(), full());
}

TEST(LibraryArrayControllerRemoval, WithoutAContextItOnlyLogs) {
    LibraryArrayController controller(nullptr);
    bool asked = false;
    // Would agree to the removal if asked, so the flag staying false shows that the question never
    // came up.
    controller.setRemovalConfirmation([&](QMessageBox&) { return asked = true; });
    platform::LogCapture log;
    controller.removeObjectsAtArrangedObjectIndexes({0});
    EXPECT_FALSE(asked);
    // The whole list is compared: exactly one message in this category and nothing after it.
    EXPECT_EQ(log.texts("UI"),
              QStringList{"NSArrayController unable to get MOC when removing papers"});
}

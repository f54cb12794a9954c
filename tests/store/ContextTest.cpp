/*
 * Exercises a main-thread context over a library file: change sets and did-save reports, pushes
 * from child contexts, refresh, rollback, undo, editors, cached values and the context's queue.
 * The fixture saves one paper and lets the event loop announce it, so a recorder connected later
 * starts empty. Changes are gathered until control returns to the loop or processPendingChanges()
 * is called, which is why the tests turn the loop or make that call between an edit and its check,
 * and between edits meant as separate undo steps. Where the stored rows matter, the file is opened
 * a second time and read through a new context.
 */
#include "LibraryModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

using namespace platform;
using namespace storetest;

namespace {

const QString Paper_ = QStringLiteral("Paper");
const QString title_ = QStringLiteral("title");

// Runs the event loop until the condition holds (or 10 s pass).
bool spinUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10000) {
        // Without WaitForMoreEvents the call returns as soon as the queue is empty, so the loop
        // polls the condition and yields to let the other threads get on.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
    // Asked once more, so that a condition met in the last pass before the time ran out still
    // counts.
    return condition();
}

// Events posted while processEvents() runs wait for the next call, so one pass would not reach
// work that another event posts; several passes do.
void spinTurns(int turns = 3) {
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

// Records every change set and did-save of a context, with the thread it came on.
struct Recorder {
    // Both connections hold the recorder's address and last as long as the context, so a recorder
    // must stay where it was made and be there whenever the context reports.
    explicit Recorder(ManagedObjectContext& context) {
        QObject::connect(
            &context, &ManagedObjectContext::objectsDidChange, &context,
            [this](const ObjectsChange& change) {
                changes.push_back(change);
                // A direct connection runs on the thread that emits, so this tells where the
                // context announced the change. Once false it stays false; it also starts true, so
                // it means something only when a change was recorded.
                onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            },
            Qt::DirectConnection);
        QObject::connect(
            &context, &ManagedObjectContext::didSave, &context,
            [this](const ObjectsChange& change) { saves.push_back(change); }, Qt::DirectConnection);
    }
    std::vector<ObjectsChange> changes;
    std::vector<ObjectsChange> saves;
    bool onMainThread = true;
};

class ContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = file.open();
        paper = insertPaper(*view, QStringLiteral("saved"));
        // The paper already has a supplementary record here, as inserting a paper makes one with
        // it; that is why the tests below count two new objects for each new paper.
        paper->object(QStringLiteral("supplementaryData"))
            ->setText(QStringLiteral("abstract"), QStringLiteral("first abstract"));
        view->save();
        // Announces the setup's own insert now. Left pending, it would land in the first recorder
        // a test connects and upset counts such as one change set per turn.
        spinTurns();
    }
    // Finds the given context's own object for the saved paper. For a child context it must be
    // called on the child's queue, inside perform or performAndWait.
    ManagedObject* paperIn(ManagedObjectContext& context) {
        return context.existingObject(paper->objectID());
    }

    LibraryFile file;
    std::shared_ptr<ManagedObjectContext> view;
    ManagedObject* paper = nullptr;
};

} // namespace

// A child's save goes to its parent, not to the file: the view gets the new objects as pending
// changes and has to save in turn. The view announces them on the main thread in a later turn,
// although the push came from the child's queue.
TEST_F(ContextTest, ABackgroundInsertReachesTheViewContextAsOneChangeSet) {
    Recorder recorder(*view);
    // The counter is shared by all papers and the setup has inserted one already; from zero, the 1
    // expected below is the child's insert alone.
    Paper::insertHooks = 0;
    auto child = view->newChildContext();
    ManagedObjectID added;
    child->performAndWait([&] {
        added = insertPaper(*child, QStringLiteral("from the background"))->objectID();
        child->save();
    });
    ASSERT_TRUE(spinUntil([&] { return !recorder.changes.empty(); }));
    // Further turns after the first change set, so that a second one, had the push been split,
    // would show in the count.
    spinTurns();
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_TRUE(recorder.onMainThread);
    const ObjectsChange& change = recorder.changes[0];
    ASSERT_EQ(change.inserted.size(), 2); // the paper and its supplementary record
    EXPECT_EQ(change.inserted[0]->objectID(), added);
    EXPECT_TRUE(change.updated.isEmpty());
    EXPECT_EQ(Paper::insertHooks, 1); // not run again in the parent
    // Compares pointers: the pushed relationship has to lead to the view's own record, not to the
    // child's object.
    EXPECT_EQ(change.inserted[0]->object(QStringLiteral("supplementaryData")), change.inserted[1]);
    EXPECT_TRUE(view->hasChanges());

    view->save();
    ASSERT_EQ(recorder.saves.size(), 1u);
    EXPECT_EQ(recorder.saves[0].inserted.size(), 2);
    auto reopened = file.open();
    EXPECT_EQ(texts(reopened->fetch(FetchRequest(Paper_)), title_),
              (QStringList{QStringLiteral("saved"), QStringLiteral("from the background")}));
}

// The child writes the title while the main thread writes the journal and the abstract. A push of
// whole objects would put back the values from before the main thread's edits; a push of the
// written keys alone leaves both sides' edits standing.
TEST_F(ContextTest, AChildPushesOnlyWhatItChanged) {
    auto child = view->newChildContext();
    child->performAndWait([&] { paperIn(*child)->setText(title_, QStringLiteral("child title")); });
    // Meanwhile the main thread edits other keys of the same objects.
    paper->object(QStringLiteral("supplementaryData"))
        ->setText(QStringLiteral("abstract"), QStringLiteral("main abstract"));
    paper->setText(QStringLiteral("journal"), QStringLiteral("main journal"));
    child->performAndWait([&] {
        // Unchanged keys are read through the parent: the child sees the main thread's edits.
        ManagedObject* mine = paperIn(*child);
        EXPECT_EQ(mine->text(QStringLiteral("journal")), QStringLiteral("main journal"));
        EXPECT_EQ(
            mine->object(QStringLiteral("supplementaryData"))->text(QStringLiteral("abstract")),
            QStringLiteral("main abstract"));
        child->save();
    });
    EXPECT_EQ(paper->text(title_), QStringLiteral("child title"));
    EXPECT_EQ(paper->text(QStringLiteral("journal")), QStringLiteral("main journal"));
    EXPECT_EQ(paper->object(QStringLiteral("supplementaryData"))->text(QStringLiteral("abstract")),
              QStringLiteral("main abstract"));
}

// Starting from kept and dropped, the child adds one tag and removes dropped while the view adds a
// tag of its own. Pushed as a whole list, kept and child would replace the view's tags and lose
// main; pushed as one addition and one removal, the result is kept, child and main.
TEST_F(ContextTest, ToManyChangesFromAChildAreMergedAsAdditionsAndRemovals) {
    ManagedObject* kept = insertTag(*view, QStringLiteral("kept"));
    ManagedObject* dropped = insertTag(*view, QStringLiteral("dropped"));
    paper->addObjects(QStringLiteral("tags"), {kept, dropped});
    view->save();
    auto child = view->newChildContext();
    child->performAndWait([&] {
        ManagedObject* mine = paperIn(*child);
        ManagedObject* added = insertTag(*child, QStringLiteral("child"));
        mine->addObject(QStringLiteral("tags"), added);
        mine->removeObject(QStringLiteral("tags"), child->existingObject(dropped->objectID()));
    });
    ManagedObject* mainTag = insertTag(*view, QStringLiteral("main"));
    paper->addObject(QStringLiteral("tags"), mainTag);
    child->performAndWait([&] { child->save(); });
    EXPECT_EQ(
        texts(paper->objects(QStringLiteral("tags")), QStringLiteral("label")),
        (QStringList{QStringLiteral("kept"), QStringLiteral("child"), QStringLiteral("main")}));
    // The removal has to reach the other side of the relationship as well, or the tag would still
    // list the paper.
    EXPECT_EQ(dropped->objectCount(QStringLiteral("papers")), 0);
    view->save();
    auto reopened = file.open();
    EXPECT_EQ(reopened->fetch(FetchRequest(Paper_))[0]->objectCount(QStringLiteral("tags")), 3);
}

// The child asks only for the paper's deletion; the PDF has to follow it in the view through their
// relationship. Both are looked at before the view saves, while the deletions are still pending,
// and then the file is checked for the PDF row.
TEST_F(ContextTest, DeletesFromAChildCascadeInTheParent) {
    ManagedObject* pdf = view->insertObject(QStringLiteral("PDF"));
    pdf->setObject(QStringLiteral("paper"), paper);
    view->save();
    auto child = view->newChildContext();
    child->performAndWait([&] {
        child->deleteObject(paperIn(*child));
        child->save();
    });
    EXPECT_TRUE(paper->isDeleted());
    EXPECT_TRUE(pdf->isDeleted());
    EXPECT_EQ(view->count(FetchRequest(Paper_)), 0);
    view->save();
    EXPECT_EQ(file.open()->count(FetchRequest(QStringLiteral("PDF"))), 0);
}

TEST_F(ContextTest, LocalEditsAreCoalescedPerTurnWithTheirKeys) {
    Recorder recorder(*view);
    ManagedObject* supplementary = paper->object(QStringLiteral("supplementaryData"));
    paper->setText(title_, QStringLiteral("one"));
    paper->setText(QStringLiteral("journal"), QStringLiteral("two"));
    supplementary->setText(QStringLiteral("doi"), QStringLiteral("10.1/x"));
    ManagedObject* tag = insertTag(*view, QStringLiteral("new"));
    EXPECT_TRUE(recorder.changes.empty()); // not before control returns to the loop
    spinTurns();
    ASSERT_EQ(recorder.changes.size(), 1u);
    const ObjectsChange& change = recorder.changes[0];
    EXPECT_EQ(change.inserted, QList<ManagedObject*>{tag});
    EXPECT_EQ(change.updated, (QList<ManagedObject*>{paper, supplementary}));
    // Keys come sorted by name, not in the order of the writes: title was written first here.
    EXPECT_EQ(change.changedKeys.value(paper), (QStringList{QStringLiteral("journal"), title_}));
    // Writing the doi also changes doiIsInvalid, which the test never wrote itself.
    EXPECT_EQ(change.changedKeys.value(supplementary),
              (QStringList{QStringLiteral("doi"), QStringLiteral("doiIsInvalid")}));

    view->deleteObject(tag);
    view->processPendingChanges(); // now, without waiting for the loop
    ASSERT_EQ(recorder.changes.size(), 2u);
    EXPECT_EQ(recorder.changes[1].deleted, QList<ManagedObject*>{tag}); // observers saw it inserted
    // With false the refresh drops the pending title, so the object reads as saved again, and it
    // is reported as refreshed, not as updated.
    view->refreshObject(paper, false);
    view->processPendingChanges();
    EXPECT_EQ(recorder.changes[2].refreshed, QList<ManagedObject*>{paper});
    EXPECT_EQ(paper->text(title_), QStringLiteral("saved"));
}

TEST_F(ContextTest, DerivedKeysAreReportedOnTheObjectsThatReachTheChangeThroughTheirPaths) {
    // Paper.hasNotes follows "supplementaryData.notes", Paper.tagLabels "tags.label",
    // Tag.notedPaperCount "papers.supplementaryData.notes".
    ManagedObject* data = paper->object(QStringLiteral("supplementaryData"));
    ManagedObject* other = insertPaper(*view, QStringLiteral("other"));
    ManagedObject* both = insertTag(*view, QStringLiteral("both"));
    ManagedObject* one = insertTag(*view, QStringLiteral("one"));
    // The tag both holds paper and other, the tag one holds paper alone. A write to data therefore
    // reaches the two tags through paper, while a new label on both reaches the two papers.
    both->addObjects(QStringLiteral("papers"), {paper, other});
    one->addObject(QStringLiteral("papers"), paper);
    view->save();
    // Announces the links made above before the recorder is connected, so that the first case
    // reports its own change only.
    view->processPendingChanges();
    // Objects are reported by these names; one that is missing here would show up with an empty
    // name and fail the comparison.
    const QHash<ManagedObject*, QString> names{{paper, QStringLiteral("paper")},
                                               {data, QStringLiteral("data")},
                                               {other, QStringLiteral("other")},
                                               {both, QStringLiteral("both")},
                                               {one, QStringLiteral("one")}};
    const auto notes = [](ManagedObject* record) {
        record->setText(QStringLiteral("notes"), QStringLiteral("read again"));
    };
    const struct {
        const char* name;
        std::function<void()> change;
        QStringList reported; // "object: keys", by object name
    } cases[] = {
        {"notes of the further data (to-one, and two steps through a to-many)",
         [&] { notes(data); },
         list({"both: notedPaperCount", "data: notes", "one: notedPaperCount", "paper: hasNotes"})},
        {"notes written as bytes",
         [&] { data->setCompactText(QStringLiteral("notes"), *CompactText::fromUtf8("bytes")); },
         list({"both: notedPaperCount", "data: notes", "one: notedPaperCount", "paper: hasNotes"})},
        {"a label of a tag (to-many)",
         [&] { both->setText(QStringLiteral("label"), QStringLiteral("renamed")); },
         list({"both: label lowerCaseLabel", "other: tagLabels", "paper: tagLabels"})},
        {"a relationship on the path", [&] { paper->removeObject(QStringLiteral("tags"), one); },
         list({"one: notedPaperCount numberOfTaggedPapers papers", "paper: tagLabels tags"})},
        {"new further data for the paper",
         [&] {
             // The new record takes the paper over, so data loses its paper and is reported for
             // that key. The record itself is new and so comes under inserted, which the
             // comparison does not look at.
             view->insertObject(QStringLiteral("Supplementary"))
                 ->setObject(QStringLiteral("paper"), paper);
         },
         list({"both: notedPaperCount", "data: paper", "one: notedPaperCount",
               "paper: hasNotes supplementaryData"})},
        {"a key no derived key follows", [&] { other->setText(title_, QStringLiteral("x")); },
         list({"other: title"})},
        {"a child's push",
         [&] {
             // The child writes only the notes. The derived keys have to be worked out in the
             // view, on the view's own paper and tags, when the push arrives.
             auto child = view->newChildContext();
             child->performAndWait([&] {
                 notes(child->existingObject(data->objectID()));
                 child->save();
             });
         },
         list({"both: notedPaperCount", "data: notes", "one: notedPaperCount", "paper: hasNotes"})},
    };
    Recorder recorder(*view);
    for (const auto& c : cases) {
        recorder.changes.clear();
        c.change();
        view->processPendingChanges();
        ASSERT_EQ(recorder.changes.size(), 1u) << c.name;
        const ObjectsChange& change = recorder.changes[0];
        QStringList reported;
        for (ManagedObject* object : change.updated)
            reported << names.value(object) + QStringLiteral(": ") +
                            change.changedKeys.value(object).join(u' ');
        // Sorted by name, so the expected lists are alphabetical and do not depend on the order in
        // which the objects are reported.
        reported.sort();
        EXPECT_EQ(reported, c.reported) << c.name;
        // The cases build on the same saved links. Without this, data would have lost its paper to
        // the new record by the time the child's push writes its notes, and no paper or tag would
        // be reported.
        view->rollback();
    }
}

// A text written as the bytes it is held in goes through everything a written text does.
TEST_F(ContextTest, ATextWrittenAsBytesIsAChangeLikeAnyOther) {
    view->setUndoManager(std::make_unique<UndoManager>());
    ManagedObject* data = paper->object(QStringLiteral("supplementaryData"));
    const QString abstract = QStringLiteral("abstract");
    const auto bytes = [](const char* utf8) { return *CompactText::fromUtf8(utf8); };

    data->setCompactText(abstract, bytes("first abstract")); // the saved text
    // Bytes are compared with the held text by content: writing the same text in another form must
    // not make the object changed.
    EXPECT_FALSE(view->hasChanges());
    // C3 A9 is the UTF-8 form of é, so these five bytes read back as a text of four characters.
    data->setCompactText(abstract, bytes("caf\xC3\xA9"));
    EXPECT_TRUE(data->hasChanges());
    EXPECT_EQ(data->text(abstract), QStringLiteral("café"));
    // The search has to see through the byte form: CAFE matches café only when the letter's case
    // and its accent are both ignored.
    EXPECT_EQ(view->fetch(FetchRequest(QStringLiteral("Supplementary"),
                                       Predicate::compare(abstract, Predicate::Operator::Contains,
                                                          QStringLiteral("CAFE"),
                                                          Predicate::CaseInsensitive |
                                                              Predicate::DiacriticInsensitive)))
                  .size(),
              1);
    // Ends the turn, so that the write is a finished undo step before undo() is called.
    spinTurns();
    view->undoManager()->undo();
    EXPECT_EQ(data->text(abstract), QStringLiteral("first abstract"));
    // Brings the byte-written text back, so that the save below writes café and not the first
    // abstract.
    view->undoManager()->redo();
    view->save();
    EXPECT_EQ(file.open()->existingObject(data->objectID())->text(abstract),
              QStringLiteral("café"));

    // A child's bytes go to the parent on the push; a text changed back to the parent's is no
    // change there.
    auto child = view->newChildContext();
    child->performAndWait([&] {
        ManagedObject* mine = child->existingObject(data->objectID());
        mine->setCompactText(abstract, bytes("changed"));
        mine->setCompactText(abstract, bytes("caf\xC3\xA9"));
        mine->setCompactText(QStringLiteral("notes"), bytes("pushed"));
        child->save();
    });
    // In the child the abstract went to changed and back to café, the text the parent holds, so it
    // drops out of the push and the notes alone are changed in the parent.
    EXPECT_EQ(data->changedKeys(), QStringList{QStringLiteral("notes")});
    view->save();
    EXPECT_EQ(file.open()->existingObject(data->objectID())->text(QStringLiteral("notes")),
              QStringLiteral("pushed"));
    // The bytes the last save bound are gone with the text they were; the next save binds anew.
    data->setText(QStringLiteral("notes"), QStringLiteral("replaced"));
    view->save();
    EXPECT_EQ(file.open()->existingObject(data->objectID())->text(QStringLiteral("notes")),
              QStringLiteral("replaced"));
}

// A URL can be written as its encoded bytes, marked with their own kind. Writing the saved URL
// this way is no change, while another URL is one, reads back as a QUrl and is stored as such.
TEST_F(ContextTest, AURLWrittenAsItsEncodedBytesIsThatURL) {
    const QString key = QStringLiteral("url");
    const auto bytes = [](const QUrl& url) {
        // The encoded form is plain ASCII, with the space as %20 and é as %C3%A9, so it is valid
        // UTF-8 whatever the URL holds.
        return *CompactText::fromUtf8(url.toEncoded(), nullptr, CompactText::Kind::EncodedUrl);
    };
    // The space and the accent make the encoded bytes differ from the readable text, so the
    // comparison with the saved value is put to a real test.
    const QUrl saved(QStringLiteral("https://example.org/a b/é?q=1#top"));
    paper->setUrl(key, saved);
    view->save();
    paper->setCompactText(key, bytes(saved));
    EXPECT_FALSE(view->hasChanges());
    const QUrl other(QStringLiteral("https://example.org/other"));
    paper->setCompactText(key, bytes(other));
    EXPECT_EQ(paper->changedKeys(), QStringList{key});
    EXPECT_EQ(paper->url(key), other);
    view->save();
    EXPECT_EQ(file.open()->existingObject(paper->objectID())->url(key), other);
}

TEST_F(ContextTest, RefreshKeepsPendingChangesOnlyWhenAskedTo) {
    // another program writes the journal
    writeBehind(file.path(), QStringLiteral("UPDATE Paper SET journal = 'stored elsewhere' WHERE "
                                            "Z_PK = %1")
                                 .arg(paper->objectID().key()));

    paper->setText(title_, QStringLiteral("pending"));
    // With true the row is still read again: the journal, not written here, comes in from the file
    // while the pending title stays on top.
    view->refreshObject(paper, true);
    EXPECT_EQ(paper->text(title_), QStringLiteral("pending"));
    EXPECT_EQ(paper->text(QStringLiteral("journal")), QStringLiteral("stored elsewhere"));
    EXPECT_TRUE(paper->hasChanges());
    // With false the pending title is given up as well, which leaves the context without changes.
    view->refreshObject(paper, false);
    EXPECT_EQ(paper->text(title_), QStringLiteral("saved"));
    EXPECT_FALSE(view->hasChanges());
}

// Mixes the kinds of pending change in one rollback: a written attribute, a new object, a
// relationship to that new object and a deletion. They depend on each other, so dropping one kind
// alone would leave the paper linked to a tag that is gone, for instance.
TEST_F(ContextTest, RollbackDropsEveryPendingChange) {
    paper->setText(title_, QStringLiteral("changed"));
    ManagedObject* tag = insertTag(*view, QStringLiteral("t"));
    tag->addObject(QStringLiteral("papers"), paper);
    ManagedObject* supplementary = paper->object(QStringLiteral("supplementaryData"));
    view->deleteObject(supplementary);
    view->rollback();
    EXPECT_FALSE(view->hasChanges());
    EXPECT_EQ(paper->text(title_), QStringLiteral("saved"));
    // The link was made from the tag's side; the paper's side has to be undone with it.
    EXPECT_EQ(paper->objectCount(QStringLiteral("tags")), 0);
    EXPECT_FALSE(supplementary->isDeleted());
    // The same object comes back, not a fresh one for the same row, so pointers held from before
    // the deletion stay good after a rollback.
    EXPECT_EQ(paper->object(QStringLiteral("supplementaryData")), supplementary);
    EXPECT_EQ(view->count(FetchRequest(QStringLiteral("Tag"))), 0);
}

// Only the written keys keep their value from before the first write: a rollback must give
// each of them back as the store last gave it (a refresh updates that), and leave the rest.
TEST_F(ContextTest, RollbackGivesEachWrittenKeyBackAsTheStoreLastGaveIt) {
    const QString journal = QStringLiteral("journal");
    const QString authors = QStringLiteral("authors");
    paper->setText(title_, QStringLiteral("first edit"));
    // The value to go back to is the one from before the first write; taking it again here would
    // make the rollback stop at the first edit.
    paper->setText(title_, QStringLiteral("second edit"));
    writeBehind(file.path(), QStringLiteral("UPDATE Paper SET title = 'renamed elsewhere', "
                                            "journal = 'journal elsewhere' WHERE Z_PK = %1")
                                 .arg(paper->objectID().key()));
    // The pending title still shows, but the value kept beneath it moves from saved to what the
    // file holds now. The journal has no pending write and simply takes the stored value.
    view->refreshObject(paper, true);
    // First written after the refresh, so its value to go back to is taken only now: nullopt, as
    // the authors were never set.
    paper->setText(authors, QStringLiteral("written after the refresh"));
    EXPECT_EQ(paper->text(title_), QStringLiteral("second edit"));
    EXPECT_EQ(paper->text(journal), QStringLiteral("journal elsewhere"));
    view->rollback();
    EXPECT_EQ(paper->text(title_), QStringLiteral("renamed elsewhere"));
    EXPECT_EQ(paper->text(journal), QStringLiteral("journal elsewhere"));
    EXPECT_EQ(paper->text(authors), std::nullopt);
    EXPECT_FALSE(view->hasChanges());
}

// New objects are reported once, as inserted, with their writes in the same turn folded in;
// one deleted in that turn is not reported at all. Later writes are updates of their own.
TEST_F(ContextTest, ATurnReportsItsNewObjectsOnceWithoutThoseDeletedInIt) {
    Recorder recorder(*view);
    // Picks out the papers, since each new paper brings a supplementary record that would
    // otherwise be listed among them.
    const auto papersIn = [](const QList<ManagedObject*>& objects) {
        QList<ManagedObject*> papers;
        for (ManagedObject* object : objects)
            if (object->entity().name() == Paper_) papers << object;
        return texts(papers, title_);
    };
    ManagedObject* first = insertPaper(*view, QStringLiteral("first"));
    ManagedObject* second = insertPaper(*view, QStringLiteral("second"));
    insertPaper(*view, QStringLiteral("third"));
    // Inserted and deleted within one turn: no listener has heard of this paper, so it appears
    // neither as inserted nor as deleted.
    view->deleteObject(first);
    second->setText(title_, QStringLiteral("second, renamed"));
    paper->setText(title_, QStringLiteral("edited"));
    spinTurns();
    ASSERT_EQ(recorder.changes.size(), 1u);
    const ObjectsChange& turn = recorder.changes[0];
    EXPECT_EQ(papersIn(turn.inserted), list({"second, renamed", "third"}));
    EXPECT_EQ(turn.inserted.size(), 4); // with their supplementary records
    EXPECT_TRUE(turn.deleted.isEmpty());
    EXPECT_EQ(turn.updated, QList<ManagedObject*>{paper});
    EXPECT_EQ(papersIn(view->insertedObjects()), list({"second, renamed", "third"}));

    // The paper is still unsaved, but its insertion was announced in the turn before, so this
    // write is reported as an update.
    second->setText(title_, QStringLiteral("second, again"));
    spinTurns();
    ASSERT_EQ(recorder.changes.size(), 2u);
    EXPECT_TRUE(recorder.changes[1].inserted.isEmpty());
    EXPECT_EQ(recorder.changes[1].updated, QList<ManagedObject*>{second});

    view->rollback();
    EXPECT_FALSE(view->hasChanges());
    // Rolling back takes the unsaved papers away altogether, whether or not they were announced,
    // and leaves the one the file holds.
    EXPECT_EQ(texts(view->fetch(FetchRequest(Paper_)), title_), list({"saved"}));
}

TEST_F(ContextTest, ChangeListingsComeInIDOrderHoweverTheObjectsWereTouched) {
    Recorder recorder(*view);
    // Sorts a copy by object ID, which lets the test state the expected order without relying on
    // the order of the lists it checks.
    const auto inIDOrder = [](QList<ManagedObject*> objects) {
        std::sort(objects.begin(), objects.end(), [](ManagedObject* left, ManagedObject* right) {
            return left->objectID() < right->objectID();
        });
        return objects;
    };
    // Papers and their supplementary records interleave; a deletion moves the newest object
    // into the deleted one's place.
    QList<ManagedObject*> papers;
    for (int i = 0; i < 6; ++i)
        papers << insertPaper(*view, QString::number(i));
    view->deleteObject(papers[1]);
    view->deleteObject(papers[3]);
    // Deleting the papers 1 and 3 leaves 0, 2, 4 and 5, in the order of their IDs even if the
    // context moved objects about to fill the gaps.
    const QList<ManagedObject*> inserted = view->insertedObjects();
    QList<ManagedObject*> insertedPapers;
    for (ManagedObject* object : inserted)
        if (object->entity().name() == Paper_) insertedPapers << object;
    EXPECT_EQ(texts(insertedPapers, title_), list({"0", "2", "4", "5"}));
    EXPECT_EQ(inserted, inIDOrder(inserted));
    spinTurns();
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].inserted, inserted);

    // Once saved, the papers are no longer new, so the writes below are listed as updates.
    view->save();
    for (int i : {5, 4, 2, 0})
        papers[i]->setText(title_, QStringLiteral("edited"));
    paper->setText(title_, QStringLiteral("edited"));
    const QList<ManagedObject*> updated = view->updatedObjects();
    EXPECT_EQ(updated, inIDOrder({papers[5], paper, papers[2], papers[4], papers[0]}));
    view->save();
    ASSERT_FALSE(recorder.saves.empty());
    // The recorder also holds the report of the save before this one, hence the last; it lists the
    // objects just as updatedObjects() did before the save.
    EXPECT_EQ(recorder.saves.back().updated, updated);
}

TEST_F(ContextTest, AMergingChildHearsOfItsParentsSaves) {
    auto child = view->newChildContext();
    child->setAutomaticallyMergesChangesFromParent(true);
    // Both counters are raised on the child's queue and read by the main thread while it waits, so
    // they are atomic.
    std::atomic<int> refreshed = 0;
    std::atomic<int> inserted = 0;
    ManagedObject* mine = nullptr;
    // Brings the paper into the child first, so that the child has an object of its own whose
    // values the view's save makes out of date.
    child->performAndWait([&] { mine = paperIn(*child); });
    QObject::connect(
        child.get(), &ManagedObjectContext::objectsDidChange, child.get(),
        [&](const ObjectsChange& change) {
            // Counted before the refresh the test waits for, which the child's thread may
            // otherwise publish first.
            inserted += int(change.inserted.size());
            refreshed += int(change.refreshed.size());
        },
        Qt::DirectConnection);
    paper->setText(title_, QStringLiteral("saved again"));
    insertTag(*view, QStringLiteral("new"));
    view->save();
    ASSERT_TRUE(spinUntil([&] { return refreshed > 0; }));
    EXPECT_EQ(inserted, 1);
    // The object fetched before the save shows the new title without being looked up again.
    child->performAndWait([&] { EXPECT_EQ(mine->text(title_), QStringLiteral("saved again")); });
}

TEST_F(ContextTest, UndoRevertsOneTurnAsOneStep) {
    view->setUndoManager(std::make_unique<UndoManager>());
    UndoManager& undo = *view->undoManager();
    ManagedObject* tag = insertTag(*view, QStringLiteral("existing"));
    view->save();
    // Forgets the insertion of the tag, so that the two turns below are the only steps and
    // canUndo() is false after two undos.
    undo.removeAllActions();

    paper->setText(title_, QStringLiteral("edited"));
    paper->addObject(QStringLiteral("tags"), tag);
    spinTurns(); // the turn ends: one group
    paper->setText(QStringLiteral("journal"), QStringLiteral("second turn"));
    spinTurns();
    EXPECT_TRUE(undo.canUndo());

    Recorder recorder(*view);
    undo.undo();
    // An undo gathers its changes like any other edit, so the turn has to end before the recorder
    // hears of them.
    spinTurns();
    ASSERT_EQ(recorder.changes.size(), 1u); // undo is reported like any edit
    EXPECT_EQ(recorder.changes[0].changedKeys.value(paper), QStringList{QStringLiteral("journal")});
    EXPECT_EQ(paper->text(QStringLiteral("journal")), std::nullopt);
    EXPECT_EQ(paper->text(title_), QStringLiteral("edited"));
    // Title and tag were changed in one turn and go back together, the tag's side of the link
    // included.
    undo.undo();
    EXPECT_EQ(paper->text(title_), QStringLiteral("saved"));
    EXPECT_EQ(paper->objectCount(QStringLiteral("tags")), 0);
    EXPECT_EQ(tag->objectCount(QStringLiteral("papers")), 0);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.canRedo());

    // Redo runs in the order the edits were made: the title and the tag first, then the journal.
    undo.redo();
    EXPECT_EQ(paper->text(title_), QStringLiteral("edited"));
    EXPECT_EQ(paper->objects(QStringLiteral("tags")), QList<ManagedObject*>{tag});
    undo.redo();
    EXPECT_EQ(paper->text(QStringLiteral("journal")), QStringLiteral("second turn"));
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(ContextTest, UndoCoversInsertsAndDeletes) {
    view->setUndoManager(std::make_unique<UndoManager>());
    UndoManager& undo = *view->undoManager();
    ManagedObject* added = insertPaper(*view, QStringLiteral("added"));
    // Closes the undo step as the end of a turn would. Without it the insert and the delete would
    // be one step and the first undo would take back both.
    view->processPendingChanges();
    view->deleteObject(paper);
    view->processPendingChanges();

    undo.undo(); // the delete
    EXPECT_FALSE(paper->isDeleted());
    // The supplementary record went with the paper, so the undo has to bring it back too and join
    // the two from both sides.
    EXPECT_EQ(paper->object(QStringLiteral("supplementaryData"))->object(QStringLiteral("paper")),
              paper);
    undo.undo(); // the insert
    // Undoing an insertion is a deletion: the object stays readable as a deleted one, and the redo
    // can bring it back.
    EXPECT_TRUE(added->isDeleted());
    EXPECT_EQ(texts(view->fetch(FetchRequest(Paper_)), title_),
              QStringList{QStringLiteral("saved")});
    undo.redo();
    EXPECT_EQ(view->count(FetchRequest(Paper_)), 2);
    undo.redo();
    // Saved after both redos: added is there again and the setup's paper is deleted, so the file
    // holds added alone.
    view->save();
    EXPECT_EQ(texts(file.open()->fetch(FetchRequest(Paper_)), title_),
              QStringList{QStringLiteral("added")});
}

TEST_F(ContextTest, EditsOutsideRegistrationAndChildPushesCannotBeUndone) {
    view->setUndoManager(std::make_unique<UndoManager>());
    UndoManager& undo = *view->undoManager();
    paper->setText(title_, QStringLiteral("registered"));
    // Makes the title a step of its own, the only one this test should find on the undo stack.
    view->processPendingChanges();
    undo.withoutRegistration([&] {
        // The blocks nest: leaving the inner one must not turn registration on again while the
        // outer one still runs, or the authors would become undoable.
        undo.withoutRegistration(
            [&] { paper->setText(QStringLiteral("journal"), QStringLiteral("inner")); });
        paper->setText(QStringLiteral("authors"),
                       QStringLiteral("outer")); // still off after the inner block
    });
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    auto child = view->newChildContext();
    child->performAndWait([&] {
        insertPaper(*child, QStringLiteral("imported"));
        // The child writes another key of the very paper whose title can be undone, so the undo
        // below must put back the title alone and leave the pushed value.
        paperIn(*child)->setBoolean(QStringLiteral("read"), true);
        child->save();
    });
    spinTurns();

    undo.undo();
    EXPECT_EQ(paper->text(title_), QStringLiteral("saved"));
    EXPECT_EQ(paper->text(QStringLiteral("journal")), QStringLiteral("inner"));
    EXPECT_EQ(paper->text(QStringLiteral("authors")), QStringLiteral("outer"));
    EXPECT_TRUE(paper->boolean(QStringLiteral("read")));
    EXPECT_EQ(view->count(FetchRequest(Paper_)), 2);
    // One undo empties the stack, though the journal, the authors and the child's push came after
    // the registered edit and all still stand.
    EXPECT_FALSE(undo.canUndo());
}

// A large step tells its progress and its owner turns the event loop there: an edit that lands
// then (a lookup's answer) is a step of its own, after the undone one, and the redo stays. The
// redo takes back only what the undo did, and the edit can still be undone on its own.
TEST_F(ContextTest, AnEditDuringALargeStepIsAStepOfItsOwnThatRedoLeaves) {
    view->setUndoManager(std::make_unique<UndoManager>());
    UndoManager& undo = *view->undoManager();
    undo.removeAllActions();
    QList<ManagedObject*> added;
    for (int i = 0; i < 2500; ++i)
        added << insertPaper(*view, QStringLiteral("added %1").arg(i));
    spinTurns();
    view->save();
    // A save keeps the undo stack. The step has to be this large for the progress function to be
    // called at least twice, which the edit below depends on.
    ASSERT_GE(undo.nextStepSize(true), 2500u);
    int told = 0;
    undo.setProgress([&](std::size_t, std::size_t) {
        // Edits on the second call only, so the write falls once, while the step is under way.
        // Returning true lets the step go on; the next test returns false to stop it.
        if (++told == 2) paper->setText(QStringLiteral("journal"), QStringLiteral("looked up"));
        return true;
    });
    undo.undo();
    spinTurns();
    EXPECT_GE(told, 2);
    EXPECT_TRUE(added.first()->isDeleted());
    EXPECT_EQ(paper->text(QStringLiteral("journal")), QStringLiteral("looked up"));
    // A new edit normally ends the chance to redo; this one was made while undoing and must not.
    ASSERT_TRUE(undo.canRedo());

    undo.redo();
    spinTurns();
    EXPECT_FALSE(added.first()->isDeleted());
    // The 2500 papers that were added and the one from the setup.
    EXPECT_EQ(view->count(FetchRequest(Paper_)), 2501);
    EXPECT_EQ(paper->text(QStringLiteral("journal")), QStringLiteral("looked up"));
    undo.setProgress({});
    // The redone step lies above the edit on the undo stack, although the edit was made before the
    // redo.
    undo.undo(); // the redone papers
    EXPECT_EQ(view->count(FetchRequest(Paper_)), 1);
    undo.undo(); // the edit made during the first undo
    EXPECT_EQ(paper->text(QStringLiteral("journal")), std::nullopt);
}

// A step stopped part way (a quit asked during it) forgets every action, the step's included:
// its owner rolls back what the step did, and the library is as it was before the step.
TEST_F(ContextTest, AStepStoppedPartWayIsForgottenAndRolledBack) {
    view->setUndoManager(std::make_unique<UndoManager>());
    UndoManager& undo = *view->undoManager();
    undo.removeAllActions();
    for (int i = 0; i < 3000; ++i)
        insertPaper(*view, QStringLiteral("added %1").arg(i));
    spinTurns();
    view->save();
    std::size_t stoppedAt = 0;
    // The first count that is not below 2000 stops the step; that it is exactly 2000 of at least
    // 3000 shows that progress is told in between and not only at the end.
    undo.setProgress([&](std::size_t done, std::size_t) {
        stoppedAt = done;
        return done < 2000;
    });
    undo.undo();
    EXPECT_EQ(stoppedAt, 2000u);
    // The part already undone is not kept as a redo, and no open group is left behind, or later
    // edits would join the broken step.
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_EQ(undo.groupingLevel(), 0);
    // The manager forgets its actions but does not repair the objects: what the step deleted is
    // still pending in the view until the owner rolls back.
    EXPECT_TRUE(view->hasChanges());
    view->rollback();
    // The papers were saved before the undo, so the rollback returns to all 3000 and the setup's
    // paper.
    EXPECT_EQ(view->count(FetchRequest(Paper_)), 3001);
    EXPECT_FALSE(view->hasChanges());
    // The manager goes on as before.
    paper->setText(title_, QStringLiteral("after"));
    spinTurns();
    undo.undo();
    EXPECT_EQ(paper->text(title_), QStringLiteral("saved"));
}

TEST_F(ContextTest, EditorsAreAskedToCommitAndMayRefuse) {
    // An editor that counts how often it is asked to commit and gives a fixed answer.
    struct Field : Editor {
        bool accept;
        int asked = 0;
        explicit Field(bool accepts)
            : accept(accepts) {}
        bool commitEditing() override { return ++asked, accept; }
    };
    Field first(true), refusing(false), last(true);
    for (Field* field : {&first, &refusing, &last})
        view->objectDidBeginEditing(field);
    // The editors are asked in the order they began: first agrees, refusing does not, and the
    // round ends before it reaches last.
    EXPECT_FALSE(view->commitEditing());
    EXPECT_EQ(last.asked, 0); // the refusal stopped the round
    view->objectDidEndEditing(&refusing);
    EXPECT_TRUE(view->commitEditing());
    // The second round starts from the beginning, so first is asked again although it agreed
    // before, while last is asked for the first time.
    EXPECT_EQ(first.asked, 2);
    EXPECT_EQ(last.asked, 1);
}

TEST_F(ContextTest, TheCacheSlotGoesAwayWithItsContext) {
    auto cached = std::make_shared<int>(7);
    // Tells whether the value is still alive without keeping it alive.
    std::weak_ptr<int> watch = cached;
    {
        // On the main queue, so the test can use the child directly, without performAndWait.
        auto child = view->newChildContext(ManagedObjectContext::ConcurrencyType::MainQueue);
        child->setCachedValue(QStringLiteral("counts"), cached);
        // Gives up the test's own hold, which leaves the child's slot as the owner to be checked.
        cached.reset();
        // The slot hands its value back without its type, so the reader has to cast to the type
        // that was stored.
        EXPECT_EQ(*std::static_pointer_cast<int>(child->cachedValue(QStringLiteral("counts"))), 7);
        // The slots are kept per context: the parent does not see the child's value, and a name it
        // does not hold gives null.
        EXPECT_EQ(view->cachedValue(QStringLiteral("counts")), nullptr);
    }
    EXPECT_TRUE(watch.expired());
}

TEST_F(ContextTest, PerformRunsInOrderOnTheContextsQueue) {
    auto child = view->newChildContext();
    std::vector<int> order;
    std::atomic<bool> allOnQueue = true;
    // These blocks are queued and may run after the loop is over, so each takes its number by
    // value; the captured locals have to outlive the last of them.
    for (int i = 0; i < 20; ++i)
        child->perform([&, i] {
            allOnQueue = allOnQueue && child->isOnQueue();
            order.push_back(i);
        });
    // Waits its turn behind the twenty blocks, so once it returns they have all run and the vector
    // can be read here without a lock.
    child->performAndWait([&] {
        // Already on the queue: waiting here for a block placed behind the running one would never
        // end.
        child->performAndWait([&] { order.push_back(99); }); // nested: runs in place
    });
    EXPECT_TRUE(allOnQueue);
    ASSERT_EQ(order.size(), 21u);
    EXPECT_EQ(order.back(), 99);
    // The nested block's 99 is above 0 to 19, so one check of the order covers it along with the
    // twenty.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_FALSE(child->isOnQueue());
    EXPECT_TRUE(view->isOnQueue());
}

TEST_F(ContextTest, TouchingAnObjectOffItsQueueAssertsInDebugBuilds) {
// Release builds compile the check out; the sanitizer build that CI runs must keep it.
#if defined(QT_NO_DEBUG) && !defined(QT_FORCE_ASSERTS) && !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "assertions are compiled out";
#else
    // The threadsafe style starts the test program anew for the death check instead of going on in
    // a plain fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = view->newChildContext();
    ManagedObject* mine = nullptr;
    // The object is fetched properly on the child's queue, so that the read below is the one
    // access made outside it.
    child->performAndWait([&] { mine = paperIn(*child); });
    EXPECT_DEATH((void)mine->text(title_), "outside its context's queue");
#endif
}

// Past 64 keys the gathered keys span more than one word; they still come out sorted by name,
// each once, a derived key among the stored ones.
TEST_F(ContextTest, ChangedKeysOfAWideEntityComeOutSortedAndOnce) {
    auto model = std::make_shared<ManagedObjectModel>();
    EntityDescription& wide = model->addEntity(QStringLiteral("Wide"));
    // Two digits with a leading zero make the order by name the order by number; without the
    // padding k10 would come before k2.
    for (int i = 0; i < 70; ++i)
        wide.addAttribute(
            {QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), AttributeType::Text, true, {}});
    // The name falls between k35 and k36, so the derived key has to be sorted in among the stored
    // ones. It follows two of the keys written below but must be listed once, and its value plays
    // no part.
    wide.addDerivedKey({QStringLiteral("k35x"),
                        [](const ManagedObject&) { return QVariant(); },
                        {QStringLiteral("k69"), QStringLiteral("k01")}});
    model->finish();
    // A store of its own beside the library's file, since its model is a different one.
    auto context = ManagedObjectContext::create(
        PersistentStore::open(file.path() + QStringLiteral(".wide"), model));
    ManagedObject* object = context->insertObject(QStringLiteral("Wide"));
    context->save();
    // The object has to be announced as inserted first; writes in the same turn would be folded
    // into the insertion and not listed as changed keys.
    spinTurns();
    Recorder recorder(*context);
    // Out of order, with k69 twice and k64 and k69 beyond the first 64 attributes. Four different
    // keys are written, and the derived one makes five in the report.
    for (const char* key : {"k69", "k01", "k69", "k64", "k00"})
        object->setText(QString::fromLatin1(key), QStringLiteral("x"));
    context->processPendingChanges();
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].changedKeys.value(object).join(u' '),
              QStringLiteral("k00 k01 k35x k64 k69"));
}

// Slots are remembered by where a key's characters lie (the literals of the code): the same
// place holding other characters later must find their slot, or none, never the old one.
TEST(EntitySlotTest, AKeyIsFoundByItsCharactersNotByWhereTheyLie) {
    const EntityDescription& paper = *libraryModel()->entity(QStringLiteral("Paper"));
    QString key = QStringLiteral("title");
    key.detach(); // characters of its own, changed in place below
    const QChar* const place = key.constData();
    const int title = paper.slot(key);
    ASSERT_GE(title, 0);
    // The second lookup uses the same characters at the same place, so a remembered slot has to
    // agree with the first answer.
    EXPECT_EQ(paper.slot(key), title);
    EXPECT_EQ(paper.propertyName(title), QStringLiteral("title"));

    key[0] = u'x'; // "xitle": no such key
    // Makes sure the string was changed in place; had it moved to new memory, the lookup below
    // would prove nothing about remembered places.
    ASSERT_EQ(key.constData(), place);
    EXPECT_EQ(paper.slot(key), -1);
    key = QStringLiteral("url");
    key.detach();
    EXPECT_EQ(paper.propertyName(paper.slot(key)), QStringLiteral("url"));
    // Each key is a temporary freed before the next one is made, so the same memory may well come
    // round again holding another name.
    for (const char* name : {"title", "authors", "journal", "url", "pdfURL", "read"})
        EXPECT_EQ(paper.propertyName(paper.slot(QString::fromLatin1(name))), QLatin1String(name));
}

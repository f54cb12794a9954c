/*
 * Checks how a child context and its parent share one saved paper: what the child reads while it
 * holds writes of its own, what it reads once they are pushed or rolled back, and what it
 * announces to a late listener. The fixture saves the paper through the parent, then opens the
 * child over it. The parent's object is used directly and the child's inside performAndWait, so
 * the two sides take turns and each read comes after the writes before it.
 */
#include "LibraryModel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace platform;
using namespace storetest;

namespace {

const QString title_ = QStringLiteral("title");
const QString journal_ = QStringLiteral("journal");

class ChildWritesTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = file.open();
        paper = insertPaper(*view, QStringLiteral("saved"));
        paper->setText(journal_, QStringLiteral("saved journal"));
        view->save();
        child = view->newChildContext();
    }
    // The child has its own object for the paper, found by ID; call this on the child's queue.
    ManagedObject* mine() { return child->existingObject(paper->objectID()); }

    LibraryFile file;
    std::shared_ptr<ManagedObjectContext> view;
    std::shared_ptr<ManagedObjectContext> child;
    ManagedObject* paper = nullptr;
};

} // namespace

// A written attribute is replaced whole: the child keeps no copy of what the parent held, and
// after a push or a rollback it reads the parent's values again, later edits included.
TEST_F(ChildWritesTest, WrittenKeysAreReadThroughTheParentAgainAfterAPushOrARollback) {
    child->performAndWait([&] {
        mine()->setText(title_, QStringLiteral("child title"));
        mine()->setText(journal_, std::nullopt);
    });
    paper->setText(title_, QStringLiteral("main title")); // meanwhile: the child's write wins
    child->performAndWait([&] {
        EXPECT_EQ(mine()->text(title_), QStringLiteral("child title"));
        child->save();
    });
    EXPECT_EQ(paper->text(title_), QStringLiteral("child title"));
    EXPECT_EQ(paper->text(journal_), std::nullopt);
    // A text set to nullopt counts as a change too, since the setup saved a journal. Sorted, so
    // that the order of changedKeys() does not matter here.
    QStringList changed = paper->changedKeys();
    changed.sort();
    EXPECT_EQ(changed, (QStringList{journal_, title_}));

    paper->setText(title_, QStringLiteral("after the push"));
    paper->setText(journal_, QStringLiteral("main journal"));
    child->performAndWait([&] {
        EXPECT_EQ(mine()->text(title_), QStringLiteral("after the push"));
        EXPECT_EQ(mine()->text(journal_), QStringLiteral("main journal"));
        // The pushed writes are pending in the parent now, no longer in the child.
        EXPECT_FALSE(child->hasChanges());

        mine()->setText(title_, QStringLiteral("rolled back"));
        child->rollback();
        EXPECT_EQ(mine()->text(title_), QStringLiteral("after the push"));
    });
    paper->setText(title_, QStringLiteral("after the rollback"));
    child->performAndWait(
        [&] { EXPECT_EQ(mine()->text(title_), QStringLiteral("after the rollback")); });
}

// A context reports its changes to whoever listens when they are announced, also a listener
// that came after the writes.
TEST_F(ChildWritesTest, AListenerConnectedAfterTheWritesHearsOfThem) {
    std::vector<ObjectsChange> heard;
    child->performAndWait([&] {
        mine()->setText(title_, QStringLiteral("unheard"));
        child->processPendingChanges(); // no one listens yet
        mine()->setText(journal_, QStringLiteral("heard"));
        QObject::connect(
            child.get(), &ManagedObjectContext::objectsDidChange, child.get(),
            [&](const ObjectsChange& change) { heard.push_back(change); }, Qt::DirectConnection);
        child->processPendingChanges();
    });
    ASSERT_EQ(heard.size(), 1u);
    ASSERT_EQ(heard[0].updated.size(), 1);
    EXPECT_EQ(heard[0].updated[0]->objectID(), paper->objectID());
    // The title went with the first processPendingChanges(), so only the key written since then is
    // listed.
    EXPECT_EQ(heard[0].changedKeys.value(heard[0].updated[0]), (QStringList{journal_}));
    // Whether a write was heard has no bearing on the push: both keys reach the parent.
    child->performAndWait([&] { child->save(); });
    EXPECT_EQ(paper->text(title_), QStringLiteral("unheard"));
    EXPECT_EQ(paper->text(journal_), QStringLiteral("heard"));
}

// Many objects changed at once (every paper dropped on a tag): members of a to-many relationship,
// where both sides follow and one undo step takes all of it back; one value written to each
// paper's further data; the papers a drag names looked up together. Each is reported like any
// other change.
#include "LibraryModel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace platform;
using namespace storetest;

namespace {

const QString papers_ = QStringLiteral("papers");
const QString tags_ = QStringLiteral("tags");

class ManyMembersTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = file.open();
        view->setUndoManager(std::make_unique<UndoManager>());
        tag = insertTag(*view, QStringLiteral("cardio"));
        for (int i = 0; i < 6; ++i)
            all << insertPaper(*view, QStringLiteral("paper %1").arg(i));
        // Already carried: the third paper, and the first from the other side.
        tag->addObject(papers_, all[2]);
        all[0]->addObject(tags_, tag);
        view->save();
        view->processPendingChanges();
        view->undoManager()->removeAllActions();
    }

    QList<ManagedObject*> carriers() const { return tag->objects(papers_); }
    // Each paper's tags, as the other side of the relationship holds them.
    QList<qsizetype> tagCounts() const {
        QList<qsizetype> counts;
        for (const ManagedObject* paper : all)
            counts << paper->objectCount(tags_);
        return counts;
    }

    LibraryFile file;
    std::shared_ptr<ManagedObjectContext> view;
    ManagedObject* tag = nullptr;
    QList<ManagedObject*> all;
};

} // namespace

TEST_F(ManyMembersTest, ManyAddedAtOnceAreUndoneAndRedoneAsOneStep) {
    UndoManager& undo = *view->undoManager();
    const QList<ManagedObject*> before = carriers();
    // Out of key order, with a repeat and members already there.
    tag->addObjects(papers_, {all[5], all[1], all[2], all[4], all[1], all[0], all[3]});
    EXPECT_EQ(carriers(), all);
    EXPECT_EQ(tagCounts(), QList<qsizetype>(6, 1));
    view->processPendingChanges();

    undo.undo();
    EXPECT_EQ(carriers(), before);
    EXPECT_EQ(tagCounts(), (QList<qsizetype>{1, 0, 1, 0, 0, 0}));
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(carriers(), all);
    EXPECT_EQ(tagCounts(), QList<qsizetype>(6, 1));
    EXPECT_FALSE(undo.canRedo());

    // Removing many, some not carried: the same, the other way.
    undo.undo();
    tag->addObjects(papers_, all);
    view->processPendingChanges();
    tag->removeObjects(papers_, {all[4], all[0], all[3]});
    EXPECT_EQ(carriers(), (QList<ManagedObject*>{all[1], all[2], all[5]}));
    EXPECT_EQ(tagCounts(), (QList<qsizetype>{0, 1, 1, 0, 0, 1}));
    view->processPendingChanges();
    undo.undo();
    EXPECT_EQ(carriers(), all);
    undo.undo();
    EXPECT_EQ(carriers(), before);

    // What is saved is what both sides show.
    tag->addObjects(papers_, all);
    view->save();
    auto reopened = file.open();
    const QList<ManagedObject*> stored =
        reopened->existingObject(tag->objectID())->objects(papers_);
    EXPECT_EQ(stored.size(), all.size());
    for (ManagedObject* paper : stored)
        EXPECT_EQ(paper->objectCount(tags_), 1);
}

TEST_F(ManyMembersTest, ChangeSetNamesEveryPaperWhoseTagsChanged) {
    std::vector<ObjectsChange> changes;
    QObject::connect(view.get(), &ManagedObjectContext::objectsDidChange, view.get(),
                     [&](const ObjectsChange& change) { changes.push_back(change); });
    tag->addObjects(papers_, all);
    view->processPendingChanges();
    ASSERT_EQ(changes.size(), 1u);
    const ObjectsChange& change = changes[0];
    for (ManagedObject* added : {all[1], all[3], all[4], all[5]})
        EXPECT_TRUE(change.changedKeys.value(added).contains(tags_));
    for (ManagedObject* carried : {all[0], all[2]})
        EXPECT_FALSE(change.changedKeys.value(carried).contains(tags_));
    EXPECT_TRUE(change.changedKeys.value(tag).contains(papers_));

    // Nothing to change: no write, nothing to undo.
    changes.clear();
    view->undoManager()->removeAllActions();
    tag->addObjects(papers_, {all[0], all[1]});
    tag->removeObjects(papers_, {});
    view->processPendingChanges();
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(view->undoManager()->canUndo());
}

TEST_F(ManyMembersTest, OneValueWrittenToManyIsEachObjectsOwnWrite) {
    const QString lastOpened = QStringLiteral("lastOpened");
    const QString through = QStringLiteral("supplementaryData");
    const QDateTime before(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
    const QDateTime now(QDate(2026, 12, 16), QTime(9, 30), Qt::UTC);
    // One paper already has the value (no write), one has no further data (left alone).
    all[1]->object(through)->setDate(lastOpened, now);
    all[2]->object(through)->setDate(lastOpened, before);
    view->deleteObject(all[3]->object(through));
    view->save();
    view->processPendingChanges();
    view->undoManager()->removeAllActions();
    std::vector<ObjectsChange> changes;
    QObject::connect(view.get(), &ManagedObjectContext::objectsDidChange, view.get(),
                     [&](const ObjectsChange& change) { changes.push_back(change); });

    view->setValues(all, lastOpened, now, through);
    QList<ManagedObject*> written;
    for (ManagedObject* paper : all) {
        ManagedObject* data = paper->object(through);
        if (!data) continue;
        EXPECT_EQ(data->date(lastOpened), now);
        if (paper != all[1]) written << data;
    }
    EXPECT_EQ(written.size(), 4);
    view->processPendingChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].updated, written);
    for (ManagedObject* data : written)
        EXPECT_EQ(changes[0].changedKeys.value(data), QStringList{lastOpened});
    EXPECT_TRUE(changes[0].changedKeys.value(all[1]->object(through)).isEmpty());

    // One turn, one undo step: each object gets back what it had.
    view->undoManager()->undo();
    EXPECT_EQ(all[2]->object(through)->date(lastOpened), before);
    EXPECT_EQ(all[1]->object(through)->date(lastOpened), now);
    EXPECT_FALSE(all[0]->object(through)->date(lastOpened));
}

TEST_F(ManyMembersTest, PapersNamedTogetherAreFoundInTheirOrder) {
    LibraryFile other;
    auto elsewhere = other.open();
    const ManagedObjectID foreign =
        insertPaper(*elsewhere, QStringLiteral("elsewhere"))->objectID();
    elsewhere->save();
    view->deleteObject(all[4]);
    const QList<ManagedObjectID> ids = {all[5]->objectID(), foreign,         all[4]->objectID(),
                                        ManagedObjectID(),  tag->objectID(), all[0]->objectID()};
    EXPECT_EQ(view->existingObjects(ids), (QList<ManagedObject*>{all[5], tag, all[0]}));
    EXPECT_EQ(view->existingObject(all[0]->objectID()), all[0]);
    EXPECT_EQ(view->existingObject(foreign), nullptr);
}

// More objects than fit the gathered changes' first blocks, written out of key order, each with
// keys of its own, some then deleted: each reported once, in key order, with its own keys; and
// the next change reports its own objects only.
TEST_F(ManyMembersTest, ManyWritesOutOfOrderAreReportedInOrderWithTheirOwnKeys) {
    const QString title = QStringLiteral("title");
    const QString journal = QStringLiteral("journal");
    for (int i = int(all.size()); i < 300; ++i)
        all << insertPaper(*view, QStringLiteral("paper %1").arg(i));
    view->save();
    view->processPendingChanges();
    std::vector<ObjectsChange> changes;
    QObject::connect(view.get(), &ManagedObjectContext::objectsDidChange, view.get(),
                     [&](const ObjectsChange& change) { changes.push_back(change); });
    const auto papersIn = [](const QList<ManagedObject*>& objects) {
        QList<ManagedObject*> papers;
        for (ManagedObject* object : objects)
            if (object->entity().name() == QStringLiteral("Paper")) papers << object;
        return papers;
    };

    for (qsizetype i = all.size() - 1; i >= 0; --i)
        all[i]->setText(i % 3 ? title : journal, QStringLiteral("changed"));
    // Taken out of the gathered changes: from the front, the end and the middle.
    QList<ManagedObject*> kept = all;
    for (qsizetype at : {qsizetype(250), qsizetype(128), qsizetype(64), qsizetype(0)})
        view->deleteObject(kept.takeAt(at));
    view->processPendingChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(papersIn(changes[0].updated), kept);
    for (ManagedObject* paper : kept)
        EXPECT_EQ(changes[0].changedKeys.value(paper),
                  QStringList{all.indexOf(paper) % 3 ? title : journal});

    changes.clear();
    kept[200]->setText(journal, QStringLiteral("again"));
    kept[3]->setText(title, QStringLiteral("again"));
    view->processPendingChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].updated, (QList<ManagedObject*>{kept[3], kept[200]}));
    EXPECT_EQ(changes[0].changedKeys.value(kept[200]), QStringList{journal});
}

#include "storagekit/ContextHelpers.h"

#include "GTestQtPrinters.h"
#include "TestEnvironment.h"

#include "platform/log/Logger.h"
#include "platform/store/StoreError.h"

#include <QDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// One entity of numbered, named items is all these helpers need to be shown working.
std::shared_ptr<const ManagedObjectModel> itemModel() {
    static const std::shared_ptr<const ManagedObjectModel> model = [] {
        auto made = std::make_shared<ManagedObjectModel>();
        made->addEntity(QStringLiteral("Item"))
            .addAttribute({QStringLiteral("name"), AttributeType::Text, true, {}})
            .addAttribute({QStringLiteral("rank"), AttributeType::Integer16, false, qint16(0)});
        made->finish();
        return made;
    }();
    return model;
}

class ContextHelpers : public ::testing::Test {
protected:
    ContextHelpers()
        : path_(testsupport::homeFolder() + QStringLiteral("/") +
                QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".sqlite")) {
        context = storagekit::context(path_, itemModel(), false, true);
    }

    ManagedObject* item(const QString& name, qint16 rank = 0) {
        ManagedObject* object = storagekit::insertObject(*context, QStringLiteral("Item"));
        object->setText(QStringLiteral("name"), name);
        object->setInteger16(QStringLiteral("rank"), rank);
        return object;
    }
    QStringList names(const QList<ManagedObject*>& objects) {
        QStringList found;
        for (const ManagedObject* object : objects)
            found << object->text(QStringLiteral("name")).value_or(QStringLiteral("-"));
        return found;
    }
    QStringList coreDataLog() const { return capture.texts(QStringLiteral("Core Data")); }

    QString path_;
    LogCapture capture;
    std::shared_ptr<ManagedObjectContext> context;
};

Predicate named(const QString& name) {
    return Predicate::equal(QStringLiteral("name"), name);
}

} // namespace

TEST_F(ContextHelpers, FetchOneAnswersOnlyASingleMatchAndNeverLogs) {
    item(QStringLiteral("a"));
    ManagedObject* b = item(QStringLiteral("b"));
    item(QStringLiteral("a"));
    capture.clear();
    EXPECT_EQ(storagekit::object(*context, QStringLiteral("Item"), named(QStringLiteral("b"))), b);
    EXPECT_EQ(storagekit::object(*context, QStringLiteral("Item"), named(QStringLiteral("a"))),
              nullptr);
    EXPECT_EQ(storagekit::object(*context, QStringLiteral("Item"), named(QStringLiteral("z"))),
              nullptr);
    EXPECT_EQ(storagekit::object(*context, QStringLiteral("Item"), std::nullopt), nullptr);
    EXPECT_TRUE(coreDataLog().isEmpty());
}

TEST_F(ContextHelpers, ArrayFetchSortsAndLimits) {
    for (int rank : {3, 9, 1, 7, 5, 2, 8, 10, 4, 6})
        item(QString::number(rank), qint16(rank));
    const QList<SortDescriptor> byRank{SortDescriptor(QStringLiteral("rank"))};
    const QStringList all =
        names(storagekit::arrayOfObjects(*context, QStringLiteral("Item"), std::nullopt, byRank));
    EXPECT_EQ(all, QString("1 2 3 4 5 6 7 8 9 10").split(' '));
    EXPECT_EQ(names(storagekit::arrayOfObjects(*context, QStringLiteral("Item"), std::nullopt,
                                               byRank, 1)),
              QStringList{"1"});
    EXPECT_EQ(storagekit::countOfObjects(*context, QStringLiteral("Item")), 10);
}

// No answer of a failed fetch passes for "none": the store's error is logged and thrown on.
TEST_F(ContextHelpers, FailedFetchesLogThePredicateAndThrow) {
    item(QStringLiteral("a"));
    capture.clear();
    const Predicate unknown = Predicate::equal(QStringLiteral("colour"), QStringLiteral("red"));
    EXPECT_THROW(storagekit::arrayOfObjects(*context, QStringLiteral("Item"), unknown),
                 platform::StoreError);
    // An unknown sort key fails a fetch that has no predicate.
    EXPECT_THROW(storagekit::arrayOfObjects(*context, QStringLiteral("Item"), std::nullopt,
                                            {SortDescriptor(QStringLiteral("colour"))}),
                 platform::StoreError);
    EXPECT_THROW(storagekit::object(*context, QStringLiteral("Item"), unknown),
                 platform::StoreError);

    const QStringList log = coreDataLog();
    ASSERT_EQ(log.size(), 3);
    const QString failed =
        QStringLiteral("Failed to execute request with predicate ") +
        platform::quotedForLog(unknown.predicateFormat(), platform::logQuoteLength).text() +
        QStringLiteral(": ");
    EXPECT_TRUE(log[0].startsWith(failed)) << log[0].toStdString();
    EXPECT_GT(log[0].size(), failed.size()); // the error follows
    EXPECT_TRUE(
        log[1].startsWith(QStringLiteral("Failed to execute request with predicate \"nil\": ")))
        << log[1].toStdString();
    EXPECT_TRUE(log[2].startsWith(QStringLiteral("Failed to execute request: ")));
}

TEST_F(ContextHelpers, DeleteAllRemovesEveryObjectWithoutSaving) {
    item(QStringLiteral("a"));
    item(QStringLiteral("b"));
    context->save();
    storagekit::deleteAllObjects(*context, QStringLiteral("Item"));
    EXPECT_EQ(storagekit::countOfObjects(*context, QStringLiteral("Item")), 0);
    EXPECT_TRUE(context->hasChanges());
    context->rollback();
    EXPECT_EQ(storagekit::countOfObjects(*context, QStringLiteral("Item")), 2);
}

TEST_F(ContextHelpers, SaveWithParentSavesOnlyWhenThereAreChanges) {
    auto child = context->newChildContext(ManagedObjectContext::ConcurrencyType::MainQueue);
    item(QStringLiteral("parent's own"));
    capture.clear();

    // No changes in the child: the parent keeps its changes unsaved.
    storagekit::save(*child, true);
    EXPECT_EQ(coreDataLog(), QStringList{"Save MOC, asking parent true"});
    EXPECT_TRUE(context->hasChanges());

    ManagedObject* made = storagekit::insertObject(*child, QStringLiteral("Item"));
    made->setText(QStringLiteral("name"), QStringLiteral("child's"));
    storagekit::save(*child, false);
    EXPECT_FALSE(child->hasChanges());
    EXPECT_TRUE(context->hasChanges()); // pushed, not written

    made->setText(QStringLiteral("name"), QStringLiteral("child's, renamed"));
    storagekit::save(*child, true);
    EXPECT_FALSE(context->hasChanges());
    auto reopened = storagekit::context(path_, itemModel(), true, true);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(storagekit::countOfObjects(*reopened, QStringLiteral("Item")), 2);

    // A root context asked to save its parent saves itself.
    item(QStringLiteral("third"));
    storagekit::save(*context, true);
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(ContextHelpers, AReadOnlyStoreRefusesSavesAndAMissingFileCannotBeOpened) {
    item(QStringLiteral("a"));
    context->save();
    auto readOnly = storagekit::context(path_, itemModel(), true, true);
    ASSERT_TRUE(readOnly);
    ManagedObject* added = storagekit::insertObject(*readOnly, QStringLiteral("Item"));
    added->setText(QStringLiteral("name"), QStringLiteral("b"));
    capture.clear();
    storagekit::save(*readOnly, false);
    const QStringList log = coreDataLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Failed to save context: ")));
    EXPECT_TRUE(readOnly->hasChanges()); // nothing lost

    const QString missing = testsupport::homeFolder() + QStringLiteral("/no/such/library.sqlite");
    EXPECT_EQ(storagekit::context(missing, itemModel(), true, false), nullptr);
    EXPECT_EQ(coreDataLog().last(), QStringLiteral("Unable to add persistent store at \"") +
                                        QUrl::fromLocalFile(missing).toString(QUrl::FullyEncoded) +
                                        u'"');
}

TEST_F(ContextHelpers, ViewContextSetUpGivesAnUndoManagerAndSetsMerging) {
    storagekit::setUpToAutomaticallyMergeFromParent(*context, true);
    EXPECT_NE(context->undoManager(), nullptr);
    EXPECT_TRUE(context->automaticallyMergesChangesFromParent());
    EXPECT_EQ(coreDataLog(), (QStringList{"Set automaticallyMergesChangesFromParent to true",
                                          "Set queryGeneration to current"}));
}

#include "LibraryModel.h"

#include "platform/store/ArrayController.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace storetest;

namespace {

const QString Title = QStringLiteral("title");

// A controller over papers a to d, sorted by title, with what it signals written down.
class ArrayControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = file.open();
        for (const char* title : {"c", "a", "d", "b"})
            papers << insertPaper(*context, QString::fromLatin1(title));
        context->save();
        controller = std::make_unique<ArrayController>(context);
        controller->setSortDescriptors({SortDescriptor(Title)});
        QObject::connect(controller.get(), &ArrayController::arrangedObjectsRemoved,
                         [this](const QList<int>& indexes) { removed << indexes; });
        QObject::connect(controller.get(), &ArrayController::arrangedObjectInserted,
                         [this](int index) { inserted << index; });
    }
    QStringList arranged() const { return texts(controller->arrangedObjects(), Title); }
    QStringList selected() const { return texts(controller->selectedObjects(), Title); }
    ManagedObject* paper(const char* title) const {
        for (ManagedObject* candidate : papers)
            if (candidate->text(Title) == QLatin1String(title)) return candidate;
        return nullptr;
    }

    LibraryFile file;
    std::shared_ptr<ManagedObjectContext> context;
    QList<ManagedObject*> papers;
    std::unique_ptr<ArrayController> controller;
    QList<QList<int>> removed;
    QList<int> inserted;
};

Predicate titleIsNot(const char* title) {
    return Predicate::compare(Title, Predicate::Operator::NotEqual, QString::fromLatin1(title));
}

} // namespace

TEST_F(ArrayControllerTest, FiltersTheContentInOrderAndSortsOnlyWhenRearranged) {
    controller->setContent(papers);
    EXPECT_EQ(arranged(), list({"a", "b", "c", "d"}));
    paper("a")->setText(Title, QStringLiteral("e"));
    controller->setFilterPredicate(titleIsNot("b"));
    EXPECT_EQ(arranged(), list({"e", "c", "d"})); // filtering keeps the last order
    controller->setFilterPredicate(std::nullopt);
    EXPECT_EQ(arranged(), list({"e", "b", "c", "d"}));
    controller->rearrangeObjects();
    EXPECT_EQ(arranged(), list({"b", "c", "d", "e"}));
    controller->setSortDescriptors({SortDescriptor(Title, false)});
    EXPECT_EQ(arranged(), list({"e", "d", "c", "b"}));
}

TEST_F(ArrayControllerTest, MembersCutTheContentDownInItsOrder) {
    controller->setContent(papers);
    controller->setContentMembers(QSet<ManagedObject*>{paper("d"), paper("b")});
    EXPECT_EQ(texts(controller->content(), Title), list({"b", "d"}));
    controller->setContentMembers(QSet<ManagedObject*>{});
    EXPECT_TRUE(controller->arrangedObjects().isEmpty());
    controller->setContentMembers(std::nullopt);
    EXPECT_EQ(arranged(), list({"a", "b", "c", "d"}));
}

TEST_F(ArrayControllerTest, SelectionIsKeptByObjectThroughRearrangesAndNeverMadeUp) {
    controller->setContent(papers);
    EXPECT_TRUE(controller->selectedObjects().isEmpty());
    controller->setSelectionIndexes({3, 1, 7});
    EXPECT_EQ(selected(), list({"b", "d"}));
    controller->setSortDescriptors({SortDescriptor(Title, false)});
    EXPECT_EQ(controller->selectionIndexes(), (QList<int>{0, 2}));
    EXPECT_EQ(selected(), list({"d", "b"}));
    controller->setFilterPredicate(titleIsNot("d"));
    EXPECT_EQ(selected(), list({"b"}));
    // A paper filtered out leaves the selection for good; nothing is selected in its place.
    controller->setFilterPredicate(std::nullopt);
    EXPECT_EQ(selected(), list({"b"}));
    controller->setContent({});
    EXPECT_TRUE(controller->selectedObjects().isEmpty());
}

TEST_F(ArrayControllerTest, RemovesAtArrangedIndexesInOnePassAndDeletes) {
    controller->setContent(papers);
    controller->setSelectedObjects({paper("a"), paper("b")});
    controller->removeObjectsAtArrangedObjectIndexes({2, 0});
    EXPECT_EQ(removed, (QList<QList<int>>{{0, 2}}));
    EXPECT_EQ(arranged(), list({"b", "d"}));
    EXPECT_EQ(selected(), list({"b"}));
    EXPECT_TRUE(paper("a")->isDeleted());
    EXPECT_TRUE(paper("c")->isDeleted());
    context->processPendingChanges(); // the deletes come back as a change: nothing more leaves
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(texts(controller->content(), Title), list({"b", "d"}));
}

TEST_F(ArrayControllerTest, FollowingAnEntityTakesInInsertsAtTheirPlaceAndDropsDeletes) {
    controller->setEntityName(QStringLiteral("Paper"));
    controller->fetchContent();
    controller->setFilterPredicate(titleIsNot("bb"));
    controller->setSelectedObjects({paper("c"), paper("d")});
    ASSERT_EQ(controller->selectionIndexes(), (QList<int>{2, 3}));
    insertPaper(*context, QStringLiteral("bb")); // joins the content, not the arranged objects
    insertPaper(*context, QStringLiteral("ba"));
    insertTag(*context, QStringLiteral("ba"));
    context->deleteObject(paper("c"));
    context->processPendingChanges();
    EXPECT_EQ(texts(controller->content(), Title), list({"a", "b", "ba", "bb", "d"}));
    EXPECT_EQ(arranged(), list({"a", "b", "ba", "d"}));
    EXPECT_EQ(inserted, (QList<int>{2}));
    EXPECT_EQ(removed, (QList<QList<int>>{{2}}));
    // The selection's indexes follow the rows that went in and out before it.
    EXPECT_EQ(selected(), list({"d"}));
    EXPECT_EQ(controller->selectionIndexes(), QList<int>{3});
    // Pushed from a child context, a paper arrives all the same.
    auto child = context->newChildContext();
    child->performAndWait([&] {
        insertPaper(*child, QStringLiteral("0"));
        child->save();
    });
    context->processPendingChanges();
    EXPECT_EQ(arranged(), list({"0", "a", "b", "ba", "d"}));
}

TEST_F(ArrayControllerTest, DatesSortWithAbsentOnesFirstAndTiesInContentOrder) {
    const QString added = QStringLiteral("dateAdded");
    const QDateTime earlier(QDate(2019, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime later(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    paper("c")->setDate(added, earlier);
    paper("a")->setDate(added, later);
    paper("d")->setDate(added, later);
    paper("b")->setDate(added, std::nullopt);
    controller->setContent(papers); // by title: a, b, c, d
    controller->setSortDescriptors({SortDescriptor(added)});
    EXPECT_EQ(arranged(), list({"b", "c", "a", "d"}));
    controller->setSortDescriptors({SortDescriptor(added, false)});
    EXPECT_EQ(arranged(), list({"a", "d", "c", "b"}));
    controller->setSortDescriptors({SortDescriptor(added, false), SortDescriptor(Title, false)});
    EXPECT_EQ(arranged(), list({"d", "a", "c", "b"}));
}

// A long list is keyed and sorted on several threads, and a child's objects read through their
// parent: the order must be the comparator's own, absent values first and ties in content order.
TEST(LongSortTest, ALongListSortsAsTheComparatorOrdersItInAContextAndItsChild) {
    const QString added = QStringLiteral("dateAdded");
    const QString supplementary = QStringLiteral("supplementaryData");
    const QString rating = QStringLiteral("supplementaryData.rating");
    LibraryFile file;
    auto context = file.open();
    QList<ManagedObject*> papers;
    // More than the threads sort in runs of their own; titles tie but for their case.
    for (int n = 0; n < 9000; ++n) {
        const QString title =
            QStringLiteral("%1 Paper %2").arg(n % 2 ? u'e' : u'É').arg(n * 7 % 13);
        ManagedObject* paper = insertPaper(*context, n % 2 ? title.toUpper() : title);
        if (n % 11 == 0) paper->setText(Title, std::nullopt);
        // Ties every seventh day, and a tenth without a date.
        if (n % 10)
            paper->setDate(added,
                           QDateTime::fromMSecsSinceEpoch((n * 37 % 7) * 86400000LL, Qt::UTC));
        // Ratings read through the to-one; some papers have no supplementary object at all.
        if (n % 13 == 0)
            paper->setObject(supplementary, nullptr);
        else
            paper->object(supplementary)->setInteger16(QStringLiteral("rating"), qint16(n % 6));
        papers << paper;
    }
    context->save();
    auto child = context->newChildContext(ManagedObjectContext::ConcurrencyType::MainQueue);
    QList<ManagedObject*> inChild;
    for (const ManagedObject* paper : std::as_const(papers))
        inChild << child->existingObject(paper->objectID());
    inChild[5]->setDate(added, std::nullopt); // the child's own values, read in place
    inChild[6]->setText(Title, QStringLiteral("a"));
    inChild[7]->object(supplementary)->setInteger16(QStringLiteral("rating"), 9);
    inChild[8]->setObject(supplementary, nullptr);
    inChild[13]->setObject(supplementary, child->insertObject(QStringLiteral("Supplementary")));
    const auto byTitle = [](bool ascending) {
        return SortDescriptor(Title, ascending,
                              SortDescriptor::Comparison::LocalizedCaseInsensitive);
    };
    const QList<QList<SortDescriptor>> orders = {{SortDescriptor(added)},
                                                 {SortDescriptor(added, false)},
                                                 {byTitle(true)},
                                                 {byTitle(false)},
                                                 {byTitle(true), SortDescriptor(added, false)},
                                                 {SortDescriptor(rating)},
                                                 {SortDescriptor(rating, false)}};
    for (const QList<SortDescriptor>& order : orders)
        for (QList<ManagedObject*> objects : {papers, inChild}) {
            const ObjectComparator comparator(order);
            std::vector<std::pair<ManagedObject*, ObjectComparator::Keys>> keyed;
            for (ManagedObject* object : std::as_const(objects))
                keyed.emplace_back(object, comparator.keys(*object));
            std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
                return comparator.compare(a.second, b.second) < 0;
            });
            QList<ManagedObject*> expected;
            for (const auto& [object, keys] : keyed)
                expected << object;
            comparator.sort(objects);
            EXPECT_EQ(objects, expected) << order.first().keyPath().toStdString();
        }
}

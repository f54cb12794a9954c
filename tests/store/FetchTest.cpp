#include "LibraryModel.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace storetest;

namespace {

const QString Paper_ = QStringLiteral("Paper");

class FetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = file.open();
        // Saved in this order, so key order is b, A, (none), c, a.
        for (const char* title : std::initializer_list<const char*>{"b", "A", nullptr, "c", "a"}) {
            ManagedObject* paper =
                insertPaper(*context, title ? QString::fromLatin1(title) : QString());
            if (!title) paper->setText(QStringLiteral("title"), std::nullopt);
            paper->setText(QStringLiteral("journal"), QStringLiteral("J"));
        }
        context->save();
    }
    QStringList titles(const FetchRequest& request) {
        return texts(context->fetch(request), QStringLiteral("title"));
    }

    LibraryFile file;
    std::shared_ptr<ManagedObjectContext> context;
};

} // namespace

TEST_F(FetchTest, SortsStablyWithAbsentValuesFirst) {
    using C = SortDescriptor::Comparison;
    const std::vector<std::pair<QList<SortDescriptor>, QStringList>> cases = {
        {{}, list({"b", "A", "-", "c", "a"})},
        {{SortDescriptor(QStringLiteral("title"))}, list({"-", "A", "a", "b", "c"})},
        {{SortDescriptor(QStringLiteral("title"), false)}, list({"c", "b", "a", "A", "-"})},
        // Equal under the collation: key order decides, both ways.
        {{SortDescriptor(QStringLiteral("title"), true, C::LocalizedCaseInsensitive)},
         list({"-", "A", "a", "b", "c"})},
        {{SortDescriptor(QStringLiteral("title"), false, C::LocalizedCaseInsensitive)},
         list({"c", "b", "A", "a", "-"})},
        {{SortDescriptor(QStringLiteral("journal")),
          SortDescriptor(QStringLiteral("title"), false)},
         list({"c", "b", "a", "A", "-"})},
        {{SortDescriptor(QStringLiteral("title.length")), SortDescriptor(QStringLiteral("title"))},
         list({"-", "A", "a", "b", "c"})},
    };
    for (const auto& [sort, expected] : cases)
        EXPECT_EQ(titles(FetchRequest(Paper_, std::nullopt, sort)), expected);
}

TEST_F(FetchTest, LimitsAndCounts) {
    const FetchRequest sorted(Paper_, Predicate::isNotNil(QStringLiteral("title")),
                              {SortDescriptor(QStringLiteral("title"), false)}, 2);
    EXPECT_EQ(titles(sorted), list({"c", "b"}));
    EXPECT_EQ(context->count(sorted), 2);
    EXPECT_EQ(titles(FetchRequest(Paper_, std::nullopt, {}, 1)), list({"b"}));
    EXPECT_EQ(context->count(FetchRequest(Paper_)), 5);
}

TEST_F(FetchTest, PendingChangesAreIncludedUnlessAskedOtherwise) {
    const auto papers = context->fetch(FetchRequest(Paper_));
    papers[0]->setText(QStringLiteral("title"), QStringLiteral("z")); // b → z
    context->deleteObject(papers[1]);                                 // A
    insertPaper(*context, QStringLiteral("new"));

    const Predicate titled = Predicate::isNotNil(QStringLiteral("title"));
    FetchRequest request(Paper_, titled);
    EXPECT_EQ(titles(request), list({"z", "c", "a", "new"})); // key order, pending inserts last
    request.includesPendingChanges = false;
    // The saved state: the deleted paper is still there, the insert is not, b is still b.
    EXPECT_EQ(context->count(FetchRequest(
                  Paper_, Predicate::equal(QStringLiteral("title"), QStringLiteral("b")))),
              0);
    FetchRequest saved(Paper_, Predicate::equal(QStringLiteral("title"), QStringLiteral("b")));
    saved.includesPendingChanges = false;
    EXPECT_EQ(context->count(saved), 1);
    EXPECT_EQ(context->count(request), 4);
}

TEST_F(FetchTest, FilteredKeepsTheListOrderAndSeesPendingValues) {
    QList<ManagedObject*> papers = context->fetch(FetchRequest(Paper_));
    std::reverse(papers.begin(), papers.end()); // a, c, (none), A, b
    papers[1]->setText(QStringLiteral("title"), QStringLiteral("B"));
    const Predicate predicate = Predicate::compare(QStringLiteral("title"),
                                                   Predicate::Operator::BeginsWith,
                                                   QStringLiteral("b"), Predicate::CaseInsensitive);
    EXPECT_EQ(texts(context->filtered(papers, predicate), QStringLiteral("title")),
              list({"B", "b"}));
    EXPECT_TRUE(context->filtered({}, predicate).isEmpty());
}

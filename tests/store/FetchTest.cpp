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

// Above a couple of thousand objects a filter reads on several threads and decides here what
// they could not (objects not loaded yet, values read through the parent, derived keys). Each
// list must come back exactly as the predicate judges each object, in the list's order.
TEST(LargeFilterTest, AgreesWithEachObjectsOwnAnswer) {
    constexpr int papers = 3000;
    LibraryFile file;
    {
        auto writer = file.open();
        for (int i = 0; i < papers; ++i) {
            ManagedObject* paper = insertPaper(
                *writer,
                i % 11 == 0
                    ? QStringLiteral("Génétique %1").arg(i)
                    : (i % 7 == 0 ? QStringLiteral("GENE %1") : QStringLiteral("Paper %1")).arg(i));
            if (i % 5 == 0)
                paper->object(QStringLiteral("supplementaryData"))
                    ->setText(QStringLiteral("notes"), QStringLiteral("about a gène, %1").arg(i));
        }
        writer->save();
    }
    auto view = file.open();
    QList<ManagedObject*> list = view->fetch(FetchRequest(QStringLiteral("Paper")));
    std::reverse(list.begin(), list.end());
    list << list.mid(10, 40); // repeated objects stay repeated
    // Half the supplementary objects loaded, some titles written since the save.
    for (int i = 0; i < list.size(); i += 2)
        list[i]->object(QStringLiteral("supplementaryData"));
    for (int i = 0; i < list.size(); i += 13)
        list[i]->setText(QStringLiteral("title"), QStringLiteral("gene, edited"));

    const auto contains = [](const char* key, const char* word) {
        return Predicate::compare(QString::fromLatin1(key), Predicate::Operator::Contains,
                                  QString::fromUtf8(word),
                                  Predicate::CaseInsensitive | Predicate::DiacriticInsensitive);
    };
    const QList<Predicate> predicates = {
        contains("title", "gene") || contains("supplementaryData.notes", "gene"),
        !contains("title", "paper") &&
            Predicate::isNotNil(QStringLiteral("supplementaryData.notes")),
        Predicate::equal(QStringLiteral("hasNotes"), true), // a derived key: decided here
        Predicate::isNil(QStringLiteral("supplementaryData.notes")),
    };
    const auto oneByOne = [](const QList<ManagedObject*>& objects, const Predicate& predicate) {
        QList<ManagedObject*> kept;
        for (ManagedObject* object : objects)
            if (predicate.evaluate(*object)) kept << object;
        return kept;
    };
    for (const Predicate& predicate : predicates) {
        const QList<ManagedObject*> expected = oneByOne(list, predicate);
        EXPECT_FALSE(expected.isEmpty()) << predicate.predicateFormat().toStdString();
        EXPECT_EQ(view->filtered(list, predicate), expected)
            << predicate.predicateFormat().toStdString();
    }

    // A child reads through its parent, except what it changed itself.
    auto child = view->newChildContext();
    child->performAndWait([&] {
        QList<ManagedObject*> own = child->fetch(FetchRequest(QStringLiteral("Paper")));
        for (int i = 0; i < own.size(); i += 3)
            own[i]->setText(QStringLiteral("title"), QStringLiteral("Gène %1").arg(i));
        for (const Predicate& predicate : predicates)
            EXPECT_EQ(child->filtered(own, predicate), oneByOne(own, predicate))
                << predicate.predicateFormat().toStdString();
    });
}

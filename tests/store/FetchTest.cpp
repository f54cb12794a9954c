#include "LibraryModel.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    const Predicate predicate =
        Predicate::compare(QStringLiteral("title"), Predicate::Operator::BeginsWith,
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
        ManagedObject* reviews = insertTag(*writer, QStringLiteral("Révisé"));
        ManagedObject* other = insertTag(*writer, QStringLiteral("Other"));
        for (int i = 0; i < papers; ++i) {
            ManagedObject* paper = insertPaper(
                *writer,
                i % 11 == 0
                    ? QStringLiteral("Génétique %1").arg(i)
                    : (i % 7 == 0 ? QStringLiteral("GENE %1") : QStringLiteral("Paper %1")).arg(i));
            if (i % 5 == 0)
                paper->object(QStringLiteral("supplementaryData"))
                    ->setText(QStringLiteral("notes"), QStringLiteral("about a gène, %1").arg(i));
            if (i % 3 == 0) paper->addObject(QStringLiteral("tags"), reviews);
            if (i % 4 == 0) paper->addObject(QStringLiteral("tags"), other);
        }
        writer->save();
    }
    auto view = file.open();
    ManagedObject* other =
        view->fetch(FetchRequest(QStringLiteral("Tag"), Predicate::equal(QStringLiteral("label"),
                                                                         QStringLiteral("Other"))))
            .value(0);
    ASSERT_TRUE(other);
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
        // Tag sets are read in place and their members found by key.
        Predicate::any(
            QStringLiteral("tags"),
            Predicate::equal(QStringLiteral("label"), QStringLiteral("REVISE"),
                             Predicate::CaseInsensitive | Predicate::DiacriticInsensitive)) &&
            !Predicate::objectIn(other, QStringLiteral("tags")),
        Predicate::objectIn(other, QStringLiteral("tags")) || contains("title", "gene"),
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

    // An object of another entity among them is judged as itself, its slots never read as a
    // paper's.
    QList<ManagedObject*> mixed = list;
    mixed.insert(5, other);
    const Predicate noNotes = Predicate::isNil(QStringLiteral("supplementaryData.notes"));
    EXPECT_EQ(view->filtered(mixed, noNotes), oneByOne(mixed, noNotes));

    // Tags changed since the save: the sets the view holds now are the ones read.
    for (int i = 1; i < list.size(); i += 17)
        list[i]->addObject(QStringLiteral("tags"), other);
    for (const Predicate& predicate : predicates)
        EXPECT_EQ(view->filtered(list, predicate), oneByOne(list, predicate))
            << predicate.predicateFormat().toStdString();

    // A child reads through its parent, except what it changed itself.
    auto child = view->newChildContext();
    child->performAndWait([&] {
        QList<ManagedObject*> own = child->fetch(FetchRequest(QStringLiteral("Paper")));
        ManagedObject* ownOther = child->existingObject(other->objectID());
        for (int i = 0; i < own.size(); i += 3)
            own[i]->setText(QStringLiteral("title"), QStringLiteral("Gène %1").arg(i));
        for (int i = 2; i < own.size(); i += 7)
            own[i]->removeObject(QStringLiteral("tags"), ownOther);
        for (const Predicate& predicate : predicates)
            EXPECT_EQ(child->filtered(own, predicate), oneByOne(own, predicate))
                << predicate.predicateFormat().toStdString();
    });
}

// A fetch of a large entity judges its objects on several threads too: it answers exactly the
// live objects the predicate accepts, in key order (or sorted), pending changes included unless
// asked otherwise, and an unknown key still fails it.
TEST(LargeFilterTest, FetchesAgreeWithEachObjectsOwnAnswer) {
    constexpr int papers = 3000;
    LibraryFile file;
    {
        auto writer = file.open();
        ManagedObject* tag = insertTag(*writer, QStringLiteral("Gene"));
        for (int i = 0; i < papers; ++i) {
            ManagedObject* paper = insertPaper(*writer, QStringLiteral("Paper %1").arg(i));
            if (i % 3 == 0) paper->addObject(QStringLiteral("tags"), tag);
        }
        writer->save();
    }
    auto view = file.open();
    QList<ManagedObject*> all = view->fetch(FetchRequest(QStringLiteral("Paper")));
    ASSERT_EQ(all.size(), papers);
    // Pending: some deleted, some titles written, some inserted.
    for (int i = 0; i < papers; i += 10)
        view->deleteObject(all[i]);
    for (int i = 5; i < papers; i += 10)
        all[i]->setText(QStringLiteral("title"), QStringLiteral("Gene, edited %1").arg(i));
    for (int i = 0; i < 30; ++i)
        insertPaper(*view, QStringLiteral("Gene new %1").arg(i));

    const Predicate predicate =
        Predicate::compare(QStringLiteral("title"), Predicate::Operator::Contains,
                           QStringLiteral("gene"), Predicate::CaseInsensitive) ||
        Predicate::any(QStringLiteral("tags"),
                       Predicate::equal(QStringLiteral("label"), QStringLiteral("gene"),
                                        Predicate::CaseInsensitive));
    const auto expected = [&](ManagedObjectContext& context) {
        QList<ManagedObjectID> ids;
        for (ManagedObject* paper : context.fetch(FetchRequest(QStringLiteral("Paper"))))
            if (predicate.evaluate(*paper)) ids << paper->objectID();
        return ids;
    };
    const auto idsOf = [](const QList<ManagedObject*>& objects) {
        QList<ManagedObjectID> ids;
        for (const ManagedObject* object : objects)
            ids << object->objectID();
        return ids;
    };

    const QList<ManagedObjectID> current = expected(*view);
    EXPECT_EQ(current.size(), 30 + 900 + 200); // new, tagged, edited untagged; none deleted
    EXPECT_EQ(idsOf(view->fetch(FetchRequest(QStringLiteral("Paper"), predicate))), current);
    EXPECT_EQ(view->count(FetchRequest(QStringLiteral("Paper"), predicate)), current.size());

    // As saved: what a fresh context over the file answers (deleted ones back, no new ones).
    auto fresh = file.open();
    FetchRequest saved(QStringLiteral("Paper"), predicate);
    saved.includesPendingChanges = false;
    EXPECT_EQ(idsOf(view->fetch(saved)), expected(*fresh));

    // Sorted by title, descending: the same objects.
    const QList<ManagedObject*> sorted = view->fetch(FetchRequest(
        QStringLiteral("Paper"), predicate, {SortDescriptor(QStringLiteral("title"), false)}));
    QList<ManagedObjectID> sortedIDs = idsOf(sorted);
    std::sort(sortedIDs.begin(), sortedIDs.end());
    EXPECT_EQ(sortedIDs, current);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        return *a->text(QStringLiteral("title")) > *b->text(QStringLiteral("title"));
    }));

    // A child answers what its parent holds now, pending changes included either way, until
    // it changes something itself: then its own value counts, except as saved.
    const ManagedObjectID plain = all[1]->objectID(); // untagged, untouched, not accepted
    QList<ManagedObjectID> withPlain = current;
    withPlain.insert(std::lower_bound(withPlain.begin(), withPlain.end(), plain), plain);
    auto child = view->newChildContext();
    child->performAndWait([&] {
        const FetchRequest pending(QStringLiteral("Paper"), predicate);
        EXPECT_EQ(idsOf(child->fetch(pending)), current);
        EXPECT_EQ(idsOf(child->fetch(saved)), current);
        child->existingObject(plain)->setText(QStringLiteral("title"), QStringLiteral("Gene"));
        EXPECT_EQ(idsOf(child->fetch(pending)), withPlain);
        EXPECT_EQ(idsOf(child->fetch(saved)), current);
    });

    try {
        view->fetch(FetchRequest(QStringLiteral("Paper"),
                                 Predicate::any(QStringLiteral("tags"),
                                                Predicate::equal(QStringLiteral("nosuchkey"), 1))));
        ADD_FAILURE() << "an unknown key must fail the fetch";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::Code::InvalidRequest);
    }
}

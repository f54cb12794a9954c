// A child's fetch before its root has loaded the entity reads only the rows its nil tests
// accept; with the objects the root already holds (changed or not) it must answer exactly as
// after a full load, and so must the root afterwards.

#include "LibraryModel.h"
#include "ObjectKeys.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace storetest;

namespace {

const QString Supplementary_ = QStringLiteral("Supplementary");
const QString doi = QStringLiteral("doi");
const QString pmcID = QStringLiteral("pmcID");
const QString pubMedID = QStringLiteral("pubMedID");

// The import's condition: a DOI and an identifier missing.
Predicate lacksAnIdentifier() {
    return Predicate::all({Predicate::isNotNil(doi), Predicate::either({Predicate::isNil(pubMedID),
                                                                        Predicate::isNil(pmcID)})});
}

class PartialLoadTest : public ::testing::Test {
protected:
    // Saved records (doi, pmcID, pubMedID; null for nil), keys 1 to 8. Record 7's DOI is
    // empty, which is present, not nil.
    void SetUp() override {
        auto context = file.open();
        const char* const records[][3] = {
            {"d0", nullptr, nullptr}, {"d1", "p1", "m1"},       {nullptr, nullptr, nullptr},
            {"d3", "p3", nullptr},    {"d4", nullptr, "m4"},    {"d5", "p5", "m5"},
            {"", nullptr, "m6"},      {"d7", nullptr, nullptr},
        };
        for (const auto& values : records) {
            ManagedObject* record = context->insertObject(Supplementary_);
            const QString keys[] = {doi, pmcID, pubMedID};
            for (int i = 0; i < 3; ++i)
                if (values[i]) record->setText(keys[i], QString::fromLatin1(values[i]));
        }
        context->save();
    }

    // A new launch's view context with the same pending changes, the entity loaded in full
    // first or not at all (records 7 and 8 are then held after single reads).
    std::shared_ptr<ManagedObjectContext> openWithChanges(bool loadedFirst) {
        auto context = file.open();
        if (loadedFirst) context->fetch(FetchRequest(Supplementary_));
        const auto record = [&](qint64 key) {
            const EntityDescription* entity = context->model().entity(Supplementary_);
            return context->existingObject(context->persistentStore().objectID(*entity, key));
        };
        record(2)->setText(pmcID, std::nullopt);            // now lacks one
        record(4)->setText(pubMedID, QStringLiteral("m4")); // now complete
        context->deleteObject(record(5));                   // lacked one
        context->deleteObject(record(6));                   // complete
        record(8);                                          // held, unchanged
        context->insertObject(Supplementary_)->setText(doi, QStringLiteral("new"));
        context->insertObject(Supplementary_)->setText(pmcID, QStringLiteral("no DOI"));
        return context;
    }

    LibraryFile file;
};

} // namespace

TEST_F(PartialLoadTest, AnswersAsAFullLoadWithPendingChanges) {
    const std::vector<std::pair<const char*, Predicate>> predicates = {
        {"lacks an identifier", lacksAnIdentifier()},
        {"not (doi nil)", Predicate::negation(Predicate::isNil(doi))},
        {"everything", Predicate::all({})},
        {"nothing", Predicate::either({})},
        {"false or pmcID nil", Predicate::constant(false) || Predicate::isNil(pmcID)},
        // Not said over the columns: the full load, as before.
        {"a comparison", Predicate::equal(pmcID, QStringLiteral("p3"))},
        {"a to-one", Predicate::isNil(QStringLiteral("paper"))},
    };
    for (const auto& [name, predicate] : predicates)
        for (const bool saved : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1, %2")
                             .arg(QLatin1String(name),
                                  saved ? QStringLiteral("saved") : QStringLiteral("unsaved"))
                             .toStdString());
            FetchRequest request(Supplementary_, predicate);
            request.includesPendingChanges = !saved;
            // A child's answer, then its root's own after the child's read.
            QStringList answers[2][2];
            for (const bool loadedFirst : {false, true}) {
                auto root = openWithChanges(loadedFirst);
                auto child = root->newChildContext();
                child->performAndWait(
                    [&] { answers[loadedFirst][0] = keysOf(child->fetch(request)); });
                answers[loadedFirst][1] = keysOf(root->fetch(request));
            }
            EXPECT_EQ(answers[false][0], answers[true][0]);
            EXPECT_EQ(answers[false][1], answers[true][1]);
        }

    // The fixture itself: what the import's condition finds with the pending changes.
    auto child = openWithChanges(false)->newChildContext();
    child->performAndWait([&] {
        EXPECT_EQ(keysOf(child->fetch(FetchRequest(Supplementary_, lacksAnIdentifier()))),
                  QStringList({"1", "2", "7", "8", "9"}));
    });
}

TEST_F(PartialLoadTest, ALaterFullLoadKeepsWhatIsHeld) {
    auto root = openWithChanges(false);
    auto child = root->newChildContext();
    QList<ManagedObjectID> read;
    child->performAndWait([&] {
        for (const ManagedObject* object :
             child->fetch(FetchRequest(Supplementary_, lacksAnIdentifier())))
            read << object->objectID();
    });
    ASSERT_EQ(read.size(), 5);
    // Record 1 was not held before the child's read: the root holds it from that read on.
    ManagedObject* edited = root->existingObject(read.first());
    edited->setText(QStringLiteral("notes"), QStringLiteral("edited after the read"));

    const QList<ManagedObject*> all = root->fetch(FetchRequest(Supplementary_));
    auto reference = openWithChanges(true);
    const QList<ManagedObject*> expected = reference->fetch(FetchRequest(Supplementary_));
    EXPECT_EQ(keysOf(all), keysOf(expected));
    EXPECT_EQ(texts(all, pmcID), texts(expected, pmcID));
    EXPECT_EQ(all.count(edited), 1);
    EXPECT_EQ(edited->text(QStringLiteral("notes")), QStringLiteral("edited after the read"));
    // Records the read passed over are there as stored (record 4), or deleted (record 6).
    for (const auto& [value, count] : {std::pair{"p3", 1}, std::pair{"p5", 0}})
        EXPECT_EQ(root->count(FetchRequest(Supplementary_,
                                           Predicate::equal(pmcID, QString::fromLatin1(value)))),
                  count);
}

// A fetch before its entity is loaded reads only the rows its nil tests accept; together with
// the objects the context already holds (changed or not) it must answer exactly as after a
// full load.

#include "LibraryModel.h"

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

QStringList keysOf(const QList<ManagedObject*>& objects) {
    QStringList keys;
    for (const ManagedObject* object : objects)
        keys << QString::number(object->objectID().key());
    return keys;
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
        for (const bool saved : {false, true})
            for (const bool child : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1, %2, %3")
                                 .arg(QLatin1String(name),
                                      saved ? QStringLiteral("saved") : QStringLiteral("unsaved"),
                                      child ? QStringLiteral("child") : QStringLiteral("root"))
                                 .toStdString());
                FetchRequest request(Supplementary_, predicate);
                request.includesPendingChanges = !saved;
                QStringList answers[2];
                for (const bool loadedFirst : {false, true}) {
                    auto root = openWithChanges(loadedFirst);
                    auto context = child ? root->newChildContext() : root;
                    context->performAndWait(
                        [&] { answers[loadedFirst] = keysOf(context->fetch(request)); });
                }
                EXPECT_EQ(answers[false], answers[true]);
            }

    // The fixture itself: what the import's condition finds with the pending changes.
    auto root = openWithChanges(false);
    EXPECT_EQ(keysOf(root->fetch(FetchRequest(Supplementary_, lacksAnIdentifier()))),
              QStringList({"1", "2", "7", "8", "9"}));
}

TEST_F(PartialLoadTest, ALaterFullLoadKeepsWhatIsHeld) {
    auto root = openWithChanges(false);
    const QList<ManagedObject*> found =
        root->fetch(FetchRequest(Supplementary_, lacksAnIdentifier()));
    ASSERT_FALSE(found.isEmpty());
    found.first()->setText(QStringLiteral("notes"), QStringLiteral("edited after the read"));

    const QList<ManagedObject*> all = root->fetch(FetchRequest(Supplementary_));
    auto reference = openWithChanges(true);
    EXPECT_EQ(keysOf(all), keysOf(reference->fetch(FetchRequest(Supplementary_))));
    for (ManagedObject* object : found)
        EXPECT_EQ(all.count(object), 1); // the same objects, once each
    EXPECT_EQ(texts(all, pmcID), texts(reference->fetch(FetchRequest(Supplementary_)), pmcID));
    EXPECT_EQ(found.first()->text(QStringLiteral("notes")),
              QStringLiteral("edited after the read"));
    // Records not read before are found by key too.
    EXPECT_EQ(
        root->count(FetchRequest(Supplementary_, Predicate::equal(pmcID, QStringLiteral("p5")))),
        0); // deleted
    EXPECT_EQ(
        root->count(FetchRequest(Supplementary_, Predicate::equal(pmcID, QStringLiteral("p3")))),
        1);
}

// A root's fetch of the objects whose indexed attribute equals a value reads the file's index
// for the saved rows and judges what it holds: it must answer exactly as the scan of every
// object does, with pending inserts, changes and deletes, as saved or not.

#include "LibraryModel.h"
#include "ObjectKeys.h"

#include "platform/store/SqliteDatabase.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace platform;
using namespace storetest;

namespace {

const QString PDF_ = QStringLiteral("PDF");
const QString uuid = QStringLiteral("uuid");

QUuid numbered(int n) {
    return QUuid(QStringLiteral("0A1B2C3D-0000-4000-8000-%1").arg(n, 12, 10, QChar(u'0')));
}

class IndexedFetchTest : public ::testing::Test {
protected:
    // Saved PDF records 1 to 6 with UUIDs 1 to 6, record 6 with UUID 5 as well.
    void SetUp() override {
        auto context = file.open();
        for (int n : {1, 2, 3, 4, 5, 5})
            context->insertObject(PDF_)->setValue(uuid, numbered(n));
        context->save();
    }

    // A new launch's view context with pending changes, the entity loaded first or not at all.
    std::shared_ptr<ManagedObjectContext> openWithChanges(bool loadedFirst) {
        auto context = file.open();
        if (loadedFirst) context->fetch(FetchRequest(PDF_));
        const auto record = [&](qint64 key) {
            const EntityDescription* entity = context->model().entity(PDF_);
            return context->existingObject(context->persistentStore().objectID(*entity, key));
        };
        record(2)->setValue(uuid, numbered(7)); // 2 → 7
        record(3)->setValue(uuid, numbered(1)); // 3 → 1, as record 1
        context->deleteObject(record(4));
        record(5)->setValue(uuid, QVariant()); // 5 → none
        context->insertObject(PDF_)->setValue(uuid, numbered(2));
        context->insertObject(PDF_)->setValue(uuid, numbered(8));
        return context;
    }

    LibraryFile file;
};

} // namespace

TEST_F(IndexedFetchTest, AnswersAsTheScanWithPendingChanges) {
    for (const bool loadedFirst : {false, true})
        for (const bool saved : {false, true})
            for (int n = 1; n <= 9; ++n) {
                SCOPED_TRACE(testing::Message() << "UUID " << n << (saved ? ", saved" : "")
                                                << (loadedFirst ? ", loaded first" : ""));
                // The UUID as text is compared by the scan; as a QUuid the index is read.
                FetchRequest scan(PDF_, Predicate::equal(uuid, numbered(n).toString()));
                FetchRequest indexed(PDF_, Predicate::equal(uuid, numbered(n)));
                scan.includesPendingChanges = indexed.includesPendingChanges = !saved;
                const QStringList expected = keysOf(openWithChanges(loadedFirst)->fetch(scan));
                EXPECT_EQ(keysOf(openWithChanges(loadedFirst)->fetch(indexed)), expected);
            }
    // The fixture itself.
    auto root = openWithChanges(false);
    EXPECT_EQ(keysOf(root->fetch(FetchRequest(PDF_, Predicate::equal(uuid, numbered(1))))),
              QStringList({"1", "3"}));
    EXPECT_EQ(keysOf(root->fetch(FetchRequest(PDF_, Predicate::equal(uuid, numbered(2))))),
              QStringList({"7"}));
    FetchRequest asSaved(PDF_, Predicate::equal(uuid, numbered(2)));
    asSaved.includesPendingChanges = false;
    EXPECT_EQ(keysOf(root->fetch(asSaved)), QStringList({"2"}));
}

TEST_F(IndexedFetchTest, TheFileHoldsTheIndex) {
    SqliteDatabase database(file.path(), SqliteDatabase::Mode::ReadOnly);
    SqliteStatement query(database.handle(),
                          QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                                         "AND tbl_name = 'PDF' AND sql LIKE '%uuid%'"));
    ASSERT_TRUE(query.step());
    EXPECT_EQ(query.int64(0), 1);
}

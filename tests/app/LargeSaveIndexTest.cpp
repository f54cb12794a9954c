#include "Library.h"

#include "app/exchange/LibraryBackupWriter.h"
#include "app/exchange/LibraryRestore.h"

#include "platform/store/SqliteDatabase.h"
#include "platform/store/StoreError.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// A save of many PDF records (a restore's) makes the uuid index again after its rows instead of
// keeping it up row by row: the index is in the file afterwards, whole, and a save that fails
// leaves it as it was. So does a save of many tagged papers for the index that finds a tag's
// papers.
class LargeSaveIndex : public Library {
protected:
    // Enough records for the save to make the index again.
    static constexpr int records = 20000;

    void insertPDFs(int count) {
        for (int i = 0; i < count; ++i)
            context->insertObject<app::PDF>(app::PDF::entityName())->setUuid(QUuid::createUuid());
    }

    // The number of entries of the index, counted from the index alone.
    qint64 indexEntries(const QString& index = QStringLiteral("PDF_uuid_index"),
                        const QString& table = QStringLiteral("PDF"),
                        const QString& entry = QStringLiteral("uuid > ''")) const {
        platform::SqliteDatabase file(path, platform::SqliteDatabase::Mode::ReadOnly);
        platform::SqliteStatement exists(
            file.handle(),
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = '%1'").arg(index));
        if (!exists.step() || exists.int64(0) != 1) return -1;
        platform::SqliteStatement count(
            file.handle(), QStringLiteral("SELECT count(*) FROM %1 INDEXED BY %2 WHERE %3")
                               .arg(table, index, entry));
        return count.step() ? count.int64(0) : -1;
    }
};

TEST_F(LargeSaveIndex, TheUuidIndexIsWholeAfterALargeSaveAndKeptByAFailedOne) {
    insertPDFs(10);
    context->save();
    insertPDFs(records);
    auto* found = context->insertObject<app::PDF>(app::PDF::entityName());
    const QUuid uuid = QUuid::createUuid();
    found->setUuid(uuid);
    context->save();
    EXPECT_EQ(indexEntries(), records + 11);
    auto reopened = read();
    const QList<platform::ManagedObject*> byUUID = reopened->fetch(
        platform::FetchRequest(app::PDF::entityName(), platform::Predicate::equal("uuid", uuid)));
    ASSERT_EQ(byUUID.size(), 1);
    EXPECT_EQ(byUUID[0]->objectID().key(), found->objectID().key());
    reopened.reset();

    // The last row's value is over the limit: the save fails after the index was dropped.
    insertPDFs(records);
    context->persistentStore().limitValueLength(1000);
    context->insertObject<app::PDF>(app::PDF::entityName())->setLabel(QString(2000, u'x'));
    EXPECT_THROW(context->save(), platform::StoreError);
    EXPECT_EQ(indexEntries(), records + 11);
}

TEST_F(LargeSaveIndex, ATagsPapersAreFoundThroughAWholeIndexAfterALargeSave) {
    auto* kept = context->insertObject<app::Tag>(app::Tag::entityName());
    kept->setLabel(QStringLiteral("kept"));
    auto* many = context->insertObject<app::Tag>(app::Tag::entityName());
    many->setLabel(QStringLiteral("many"));
    for (int i = 0; i < 10; ++i)
        paper()->addTagsObject(kept);
    context->save();
    for (int i = 0; i < records; ++i)
        paper()->addTagsObject(many);
    context->save();
    const auto entries = [this] {
        return indexEntries(QStringLiteral("Paper_tags_destination"), QStringLiteral("Paper_tags"),
                            QStringLiteral("destination > 0"));
    };
    EXPECT_EQ(entries(), records + 10);

    auto reopened = read();
    const auto papersOf = [&](const app::Tag* tag) {
        auto* read = dynamic_cast<app::Tag*>(reopened->existingObject(tag->objectID()));
        return read ? read->paperSet().size() : -1;
    };
    EXPECT_EQ(papersOf(kept), 10);
    EXPECT_EQ(papersOf(many), records);
}

// Where a user meets it: a backup of many tagged papers restored into a library, which then finds
// each tag's papers after it is opened again.
TEST_F(LargeSaveIndex, ARestoreOfManyTaggedPapersFindsTheirTagsAfterReopening) {
    QTemporaryDir folder;
    const QString backup = folder.filePath(QStringLiteral("Backup.json"));
    {
        auto source = platform::ManagedObjectContext::create(platform::PersistentStore::open(
            folder.filePath(QStringLiteral("Source.sqlite")), app::libraryModel()));
        auto* tag = source->insertObject<app::Tag>(app::Tag::entityName());
        tag->setLabel(QStringLiteral("cardio"));
        for (int i = 0; i < records; ++i) {
            auto* made = source->insertObject<app::Paper>(app::Paper::entityName());
            made->setTitle(QStringLiteral("Paper %1").arg(i));
            made->addTagsObject(tag);
        }
        source->save();
        ASSERT_EQ(app::writeLibraryBackup(*source, backup, QDateTime::currentDateTimeUtc()),
                  records);
    }
    QFile file(backup);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(app::restoreLibraryBackup(*context, file.readAll()).added, records);
    EXPECT_EQ(indexEntries(QStringLiteral("Paper_tags_destination"), QStringLiteral("Paper_tags"),
                           QStringLiteral("destination > 0")),
              records);

    auto reopened = read();
    const QList<platform::ManagedObject*> tags = reopened->fetch(platform::FetchRequest(
        app::Tag::entityName(), platform::Predicate::equal("label", QStringLiteral("cardio"))));
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(static_cast<app::Tag*>(tags[0])->paperSet().size(), records);
}

} // namespace

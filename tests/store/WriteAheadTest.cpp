#include "LibraryModel.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace platform;
using namespace storetest;

// A large save written ahead (a restore's): parts of new objects go into the store's open
// transaction while others are made; the save commits them with the rest. Before the save,
// after a failure or a rollback, the file holds none of them.
namespace {

const QString Paper_ = QStringLiteral("Paper");

// The papers made, each with its supplementary record, as a restore hands them over.
QList<ManagedObject*> insertPapers(ManagedObjectContext& context, const QString& prefix,
                                   int count) {
    QList<ManagedObject*> made;
    for (int i = 0; i < count; ++i) {
        ManagedObject* paper = insertPaper(context, prefix + QString::number(i));
        made << paper;
        if (ManagedObject* supplementary = paper->object(QStringLiteral("supplementaryData")))
            made << supplementary;
    }
    return made;
}

// The file's indexes, read beside the store.
QStringList storedIndexes(const QString& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name", -1,
                       &query, nullptr);
    QStringList names;
    while (sqlite3_step(query) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    sqlite3_finalize(query);
    sqlite3_close(db);
    return names;
}

class WriteAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto context = file.open();
        insertPaper(*context, QStringLiteral("kept"));
        insertTag(*context, QStringLiteral("saved tag"));
        context->save();
    }
    LibraryFile file;
};

} // namespace

// The indexes are dropped for the rows when many are expected, and must be there again after.
TEST_F(WriteAheadTest, PartsAreCommittedWithTheSaveAndNotBefore) {
    const QStringList indexes = storedIndexes(file.path());
    ASSERT_FALSE(indexes.isEmpty());
    auto context = file.open();
    ManagedObject* tag = context->fetch(FetchRequest(QStringLiteral("Tag"))).value(0);
    ASSERT_TRUE(tag);
    ManagedObject* newTag = insertTag(*context, QStringLiteral("new tag"));
    for (int part = 0; part < 3; ++part) {
        const QList<ManagedObject*> made =
            insertPapers(*context, QStringLiteral("p%1 ").arg(part), 300);
        made.first()->addObject(QStringLiteral("tags"), tag);
        made.first()->addObject(QStringLiteral("tags"), newTag);
        context->writeAhead(made, 20000);
        EXPECT_EQ(storedTitles(file.path()), list({"kept"}));
    }
    insertPaper(*context, QStringLiteral("last"));
    context->save();
    EXPECT_FALSE(context->hasChanges());

    EXPECT_EQ(storedTitles(file.path()).size(), 902);
    EXPECT_EQ(storedIndexes(file.path()), indexes);
    auto reopened = file.open();
    for (const QString& label : {QStringLiteral("saved tag"), QStringLiteral("new tag")}) {
        const auto tags =
            reopened->fetch(FetchRequest(QStringLiteral("Tag"), Predicate::equal("label", label)));
        ASSERT_EQ(tags.size(), 1);
        EXPECT_EQ(
            texts(tags[0]->objects(QStringLiteral("papers")), QStringLiteral("title")),
            (QStringList{QStringLiteral("p0 0"), QStringLiteral("p1 0"), QStringLiteral("p2 0")}))
            << label.toStdString();
    }
}

// A write to an object already written, or its deletion, has the save write everything as it
// now is.
TEST_F(WriteAheadTest, AnObjectChangedAfterItsPartIsSavedAsItIsNow) {
    auto context = file.open();
    const QList<ManagedObject*> made = insertPapers(*context, QStringLiteral("p"), 100);
    context->writeAhead(made, 100);
    made[0]->setText(QStringLiteral("title"), QStringLiteral("changed"));
    context->deleteObject(made[2]);
    const QList<ManagedObject*> more = insertPapers(*context, QStringLiteral("q"), 10);
    context->writeAhead(more, 100);
    context->save();

    const QStringList stored = storedTitles(file.path());
    EXPECT_EQ(stored.size(), 1 + 99 + 10);
    EXPECT_TRUE(stored.contains(QStringLiteral("changed")));
    EXPECT_FALSE(stored.contains(QStringLiteral("p0")));
    EXPECT_FALSE(stored.contains(QStringLiteral("p1")));
}

TEST_F(WriteAheadTest, ARollbackOrAFailedPartTakesItAllBack) {
    {
        auto context = file.open();
        context->writeAhead(insertPapers(*context, QStringLiteral("p"), 200), 20000);
        context->rollback();
        EXPECT_FALSE(context->hasChanges());
        EXPECT_EQ(storedTitles(file.path()), list({"kept"}));
        insertPaper(*context, QStringLiteral("after rollback"));
        context->save();
        EXPECT_EQ(storedTitles(file.path()), list({"after rollback", "kept"}));
    }
    // A part fails on the store's thread: the save fails, changes nothing, and goes through
    // once the value is mended.
    auto context = file.open();
    context->persistentStore().limitValueLength(100'000);
    const QList<ManagedObject*> made = insertPapers(*context, QStringLiteral("p"), 200);
    made[10]->setText(QStringLiteral("journal"), QString(200'000, u'j'));
    context->writeAhead(made, 20000);
    context->writeAhead(insertPapers(*context, QStringLiteral("q"), 10), 20000);
    EXPECT_THROW(context->save(), StoreError);
    EXPECT_EQ(context->insertedObjects().size(), 420);
    EXPECT_EQ(storedTitles(file.path()), list({"after rollback", "kept"}));
    made[10]->setText(QStringLiteral("journal"), QStringLiteral("short"));
    context->save();
    EXPECT_EQ(storedTitles(file.path()).size(), 212);
}

// The library moved away and another put in its place at a moment of a save written ahead: the
// transaction ends, nothing of it reaches either file, the log beside the path is emptied, and
// the save is refused as Replaced; the new file is byte for byte as it was and whole.
TEST_F(WriteAheadTest, AReplacementMetWhileWritingAheadEndsTheSaveAndWritesNeitherFile) {
    enum class Moment { BeforeTheFirstPart, BetweenParts, BeforeTheLastWrite };
    for (const Moment moment :
         {Moment::BeforeTheFirstPart, Moment::BetweenParts, Moment::BeforeTheLastWrite}) {
        SCOPED_TRACE(int(moment));
        LibraryFile library;
        LibraryFile other;
        {
            auto context = library.open();
            insertPaper(*context, QStringLiteral("kept"));
            context->save();
        }
        {
            auto context = other.open();
            insertPaper(*context, QStringLiteral("the other library's"));
            context->save();
        }
        const QByteArray otherBytes = [&] {
            QFile bytes(other.path());
            return bytes.open(QIODevice::ReadOnly) ? bytes.readAll() : QByteArray();
        }();
        const QString moved = library.path() + QStringLiteral(".moved");
        const auto replace = [&] {
            ASSERT_TRUE(QFile::rename(library.path(), moved));
            ASSERT_TRUE(QFile::rename(other.path(), library.path()));
        };
        {
            auto context = library.open();
            try {
                for (int part = 0; part < 3; ++part) {
                    if (moment == Moment::BeforeTheFirstPart && part == 0) replace();
                    context->writeAhead(
                        insertPapers(*context, QStringLiteral("p%1 ").arg(part), 300), 20000);
                    if (moment == Moment::BetweenParts && part == 1) replace();
                }
                if (moment == Moment::BeforeTheLastWrite) replace();
                context->save();
                ADD_FAILURE() << "saved into a library no longer at the path";
            } catch (const StoreError& error) {
                EXPECT_EQ(error.code(), StoreError::Code::Replaced)
                    << error.message().toStdString();
            }
            EXPECT_TRUE(context->persistentStore().isReplaced());
            EXPECT_EQ(QFileInfo(library.path() + QStringLiteral("-wal")).size(), 0);
        }
        QFile now(library.path());
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_EQ(now.readAll(), otherBytes);
        EXPECT_EQ(storedTitles(library.path()), list({"the other library's"}));
        EXPECT_EQ(storedTitles(moved), list({"kept"}));
    }
}

// Objects written ahead and then discarded (a restore ended by a quit) leave no row and give
// their keys back, so the next save writes the next keys as they were; a key still held by
// another new object stays spent, with every key under it.
TEST_F(WriteAheadTest, ADiscardTakesBackTheRowsAndGivesBackTheKeysAtTheTop) {
    const auto nextPaperKey = [this] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(file.path()).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM Z_METADATA WHERE name = 'nextKey.Paper'", -1,
                           &query, nullptr);
        const qint64 key = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int64(query, 0) : -1;
        sqlite3_finalize(query);
        sqlite3_close(db);
        return key;
    };
    for (const bool keptFirst : {true, false}) {
        SCOPED_TRACE(keptFirst ? "another paper made before" : "another paper made after");
        const qint64 before = nextPaperKey();
        ASSERT_GT(before, 0);
        auto context = file.open();
        ManagedObject* other = keptFirst ? insertPaper(*context, QStringLiteral("other")) : nullptr;
        QList<ManagedObject*> made;
        for (int part = 0; part < 3; ++part) {
            const QList<ManagedObject*> papers =
                insertPapers(*context, QStringLiteral("p%1 ").arg(part), 3000);
            made += papers;
            context->writeAhead(papers, 9000);
        }
        while (!context->waitForWriteAhead(std::chrono::milliseconds(50))) {
        }
        if (!other) other = insertPaper(*context, QStringLiteral("other"));
        context->discardInserted(made);
        EXPECT_TRUE(context->hasChanges()); // the other paper
        context->save();
        EXPECT_EQ(storedTitles(file.path()), list({"kept", "other"}));
        EXPECT_EQ(nextPaperKey(), keptFirst ? before + 1 : before + 9001);
        context->deleteObject(other);
        context->save();
    }
}

// A discard takes out the new objects given and those they own, and from the objects that stay,
// saved or new, only the links to them: the other new paper keeps its saved tag and loses the
// discarded one, and the save writes nothing of what went.
TEST_F(WriteAheadTest, ADiscardLeavesTheObjectsThatStayWithTheirOwnLinks) {
    auto context = file.open();
    const int supplementaryBefore = context->count(FetchRequest(QStringLiteral("Supplementary")));
    ManagedObject* tag = context->fetch(FetchRequest(QStringLiteral("Tag"))).value(0);
    ASSERT_TRUE(tag);
    ManagedObject* newTag = insertTag(*context, QStringLiteral("new tag"));
    QList<ManagedObject*> made{newTag};
    ManagedObject* other = nullptr;
    for (int i = 0; i < 600; ++i) {
        ManagedObject* paper = insertPaper(*context, QStringLiteral("p%1").arg(i));
        paper->addObject(QStringLiteral("tags"), tag);
        paper->addObject(QStringLiteral("tags"), newTag);
        made << paper; // its supplementary record goes with it, by the cascade
        if (i == 300) {
            other = insertPaper(*context, QStringLiteral("other"));
            other->addObject(QStringLiteral("tags"), newTag);
            other->addObject(QStringLiteral("tags"), tag);
        }
    }
    context->writeAhead(made.mid(0, 200), 600);
    context->discardInserted(made);

    for (ManagedObject* object : made)
        EXPECT_TRUE(object->isDeleted());
    EXPECT_EQ(texts(tag->objects(QStringLiteral("papers")), QStringLiteral("title")),
              list({"other"}));
    EXPECT_EQ(texts(other->objects(QStringLiteral("tags")), QStringLiteral("label")),
              list({"saved tag"}));
    for (ManagedObject* object : context->insertedObjects())
        EXPECT_FALSE(object->isDeleted());
    context->save();
    EXPECT_EQ(storedTitles(file.path()), list({"kept", "other"}));

    // Links to them were all that changed the saved tag: nothing is left for a save.
    QList<ManagedObject*> more;
    for (int i = 0; i < 50; ++i) {
        more << insertPaper(*context, QStringLiteral("more %1").arg(i));
        more.back()->addObject(QStringLiteral("tags"), tag);
    }
    context->discardInserted(more);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(texts(tag->objects(QStringLiteral("papers")), QStringLiteral("title")),
              list({"other"}));
    const int supplementaryMade = other->object(QStringLiteral("supplementaryData")) ? 1 : 0;
    context.reset();

    auto reopened = file.open();
    const auto tags = reopened->fetch(FetchRequest(QStringLiteral("Tag")));
    EXPECT_EQ(texts(tags, QStringLiteral("label")), list({"saved tag"}));
    EXPECT_EQ(texts(tags.value(0)->objects(QStringLiteral("papers")), QStringLiteral("title")),
              list({"other"}));
    EXPECT_EQ(reopened->count(FetchRequest(QStringLiteral("Supplementary"))),
              supplementaryBefore + supplementaryMade);
}

#include "LibraryModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>

#include <sys/resource.h>

using namespace platform;
using namespace storetest;

namespace {

const QString Paper_ = QStringLiteral("Paper");

// One of each kind of pending change, on a store holding "kept" and "old".
struct PendingEdits {
    ManagedObject* renamed;
    ManagedObject* removed;
    ManagedObject* added;
};

PendingEdits editEveryWay(ManagedObjectContext& context) {
    const auto papers = context.fetch(
        FetchRequest(Paper_, std::nullopt, {SortDescriptor(QStringLiteral("title"))}));
    papers[1]->setText(QStringLiteral("title"), QStringLiteral("renamed"));
    context.deleteObject(papers[0]);
    return {papers[1], papers[0], insertPaper(context, QStringLiteral("added"))};
}

void expectStillPending(ManagedObjectContext& context, const PendingEdits& edits) {
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(edits.renamed->text(QStringLiteral("title")), QStringLiteral("renamed"));
    EXPECT_TRUE(edits.renamed->isUpdated());
    EXPECT_TRUE(edits.removed->isDeleted());
    EXPECT_TRUE(edits.added->isInserted());
    EXPECT_EQ(context.insertedObjects().size(), 2); // the paper and its supplementary record
}

class SaveFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto context = file.open();
        insertPaper(*context, QStringLiteral("kept"));
        insertPaper(*context, QStringLiteral("old"));
        context->save();
    }
    LibraryFile file;
};

} // namespace

TEST_F(SaveFailureTest, ABrokenConstraintChangesNothing) {
    auto context = file.open();
    const PendingEdits edits = editEveryWay(*context);
    edits.added->setValue(QStringLiteral("read"), QVariant()); // "read" may not be absent
    try {
        context->save();
        FAIL() << "the save succeeded";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::Code::SaveFailed);
        EXPECT_TRUE(error.message().contains(QStringLiteral("NOT NULL")))
            << error.message().toStdString();
    }
    expectStillPending(*context, edits);
    EXPECT_EQ(storedTitles(file.path()),
              (QStringList{QStringLiteral("kept"), QStringLiteral("old")}));

    // Mended, the same changes go through.
    edits.added->setBoolean(QStringLiteral("read"), false);
    context->save();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(storedTitles(file.path()),
              (QStringList{QStringLiteral("added"), QStringLiteral("renamed")}));
}

TEST_F(SaveFailureTest, AStoreLockedByAnotherWriterChangesNothing) {
    auto context = file.open();
    const PendingEdits edits = editEveryWay(*context);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file.path()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_THROW(context->save(), StoreError);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    expectStillPending(*context, edits);
    EXPECT_EQ(storedTitles(file.path()),
              (QStringList{QStringLiteral("kept"), QStringLiteral("old")}));
    context->save();
    EXPECT_EQ(storedTitles(file.path()),
              (QStringList{QStringLiteral("added"), QStringLiteral("renamed")}));
}

// A large batch's rows are made ready ahead of the ones being written: a row that fails in the
// middle still fails the save, changes nothing, and the same changes go through once mended.
TEST_F(SaveFailureTest, AFailureInTheMiddleOfALargeSaveChangesNothing) {
    auto context = file.open();
    const PendingEdits edits = editEveryWay(*context);
    ManagedObject* broken = nullptr;
    for (int i = 0; i < 1500; ++i) {
        ManagedObject* paper = insertPaper(*context, QStringLiteral("paper %1").arg(i));
        if (i == 900) broken = paper;
    }
    broken->setValue(QStringLiteral("read"), QVariant()); // "read" may not be absent
    EXPECT_THROW(context->save(), StoreError);
    EXPECT_TRUE(edits.added->isInserted());
    EXPECT_EQ(context->insertedObjects().size(), 3002);
    EXPECT_EQ(storedTitles(file.path()),
              (QStringList{QStringLiteral("kept"), QStringLiteral("old")}));

    broken->setBoolean(QStringLiteral("read"), false);
    context->save();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(storedTitles(file.path()).size(), 1502);
}

// The log's appends are written on a thread of their own: one that fails there (the file may
// not grow past 1 MB) still fails the save and changes nothing.
TEST_F(SaveFailureTest, ALogThatCannotGrowChangesNothing) {
    auto context = file.open();
    const PendingEdits edits = editEveryWay(*context);
    for (int i = 0; i < 200; ++i) // about 2 MB of pages
        insertPaper(*context, QStringLiteral("%1 ").arg(i, 5).repeated(1600));
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        context->save();
        ADD_FAILURE() << "saved past the file size limit";
    } catch (const StoreError& error) {
        // SQLite counts its own failed write as a change of the file: no other program wrote.
        EXPECT_FALSE(error.message().contains(QStringLiteral("Another program")))
            << error.message().toStdString();
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(edits.added->isInserted());
    EXPECT_EQ(context->insertedObjects().size(), 402);
    EXPECT_EQ(storedTitles(file.path()),
              (QStringList{QStringLiteral("kept"), QStringLiteral("old")}));

    context->save();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(storedTitles(file.path()).size(), 202);
}

// A value over SQLite's length limit (a gigabyte; lowered here) was left unbound and stored as
// NULL while the save reported success. It fails the save, naming the object and the value.
TEST_F(SaveFailureTest, AValueTooLargeToStoreFailsTheSaveAndChangesNothing) {
    auto context = file.open();
    context->persistentStore().limitValueLength(100'000);
    const PendingEdits edits = editEveryWay(*context);
    edits.added->setText(QStringLiteral("journal"), QString(200'000, u'j'));
    try {
        context->save();
        FAIL() << "the save succeeded";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::Code::SaveFailed);
        EXPECT_TRUE(error.message().contains(QStringLiteral("journal")))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("too big")))
            << error.message().toStdString();
    }
    expectStillPending(*context, edits);
    EXPECT_EQ(storedTitles(file.path()),
              (QStringList{QStringLiteral("kept"), QStringLiteral("old")}));

    edits.added->setText(QStringLiteral("journal"), QStringLiteral("short"));
    context->save();
    EXPECT_EQ(storedTitles(file.path()),
              (QStringList{QStringLiteral("added"), QStringLiteral("renamed")}));
}

TEST_F(SaveFailureTest, AReadOnlyStoreReadsButRefusesToSave) {
    auto context = ManagedObjectContext::create(
        PersistentStore::open(file.path(), libraryModel(), SqliteDatabase::Mode::ReadOnly));
    const PendingEdits edits = editEveryWay(*context);
    try {
        context->save();
        FAIL() << "the save succeeded";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::Code::ReadOnly);
    }
    expectStillPending(*context, edits);
    EXPECT_THROW(PersistentStore::open(file.path() + QStringLiteral(".missing"), libraryModel(),
                                       SqliteDatabase::Mode::ReadOnly),
                 StoreError);
}

TEST_F(SaveFailureTest, AStoreFromANewerProgramIsRefused) {
    writeBehind(file.path(), QStringLiteral("PRAGMA user_version = 2"));
    try {
        file.open();
        FAIL() << "opened";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::Code::NewerVersion);
        EXPECT_TRUE(error.message().contains(QStringLiteral("newer version")))
            << error.message().toStdString();
    }
}

TEST_F(SaveFailureTest, AFileThatIsNotAStoreIsRefused) {
    QFile garbage(file.path() + QStringLiteral(".txt"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    try {
        PersistentStore::open(garbage.fileName(), libraryModel());
        FAIL() << "opened";
    } catch (const StoreError& error) {
        // A first page that is not a database's may be a library's damaged one.
        EXPECT_EQ(error.code(), StoreError::Code::Damaged);
    }
}

// The crash test: a child process saves round after round (each round renames every paper
// and adds one) and is killed without warning; the file must hold whole rounds only.
namespace {
const char* const crashVariable = "LUMETRA_STORE_CRASH_FILE";
constexpr int crashPapers = 20;
} // namespace

TEST(StoreCrash, WriterChild) {
    const QString path = qEnvironmentVariable(crashVariable);
    if (path.isEmpty()) GTEST_SKIP() << "runs only as the child of KilledWriterLeavesWholeSaves";
    auto context = ManagedObjectContext::create(PersistentStore::open(path, libraryModel()));
    for (int round = 1;; ++round) {
        const QString name = QStringLiteral("round %1").arg(round);
        for (ManagedObject* paper : context->fetch(FetchRequest(Paper_)))
            paper->setText(QStringLiteral("journal"), name);
        insertPaper(*context, name)->setText(QStringLiteral("journal"), name);
        context->save();
        printf("saved %d\n", round);
        fflush(stdout);
    }
}

TEST(StoreCrash, KilledWriterLeavesWholeSaves) {
    LibraryFile file;
    {
        auto context = file.open();
        for (int i = 0; i < crashPapers; ++i)
            insertPaper(*context, QString::number(i))
                ->setText(QStringLiteral("journal"), QStringLiteral("round 0"));
        context->save();
    }
    // Rounds restart at 1 in each child, so titles repeat; the count still grows by one a round.
    int expectedTotal = crashPapers;
    for (int kill = 0; kill < 3; ++kill) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(crashVariable), file.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=StoreCrash.WriterChild")});
        ASSERT_TRUE(child.waitForStarted());
        // Wait for a few saves, then kill at a moment that falls inside a later one. Each wait is
        // generous: a sanitised child on a busy machine takes long to start and to save.
        QByteArray output;
        while (output.count("saved") < 5 + kill * 7 && child.waitForReadyRead(90000))
            output += child.readAllStandardOutput();
        ASSERT_GE(output.count("saved"), 5) << output.constData();
        child.kill();
        child.waitForFinished();
        output += child.readAllStandardOutput();
        const int lastSaved = output.mid(output.lastIndexOf("saved ") + 6).trimmed().toInt();

        auto context = file.open();
        const auto papers = context->fetch(FetchRequest(Paper_));
        ASSERT_FALSE(papers.isEmpty());
        const QString journal = papers[0]->text(QStringLiteral("journal")).value_or(QString());
        const int round = journal.mid(6).toInt();
        EXPECT_GT(round, 0);
        // The log left by the kill was the file's own: replayed, never set aside.
        EXPECT_GE(round, lastSaved);
        EXPECT_TRUE(QDir(QFileInfo(file.path()).absolutePath())
                        .entryList({QStringLiteral("*.set-aside-*")}, QDir::Files)
                        .isEmpty());
        // Every paper carries the same round, and that round's paper is the last one added.
        for (ManagedObject* paper : papers)
            EXPECT_EQ(paper->text(QStringLiteral("journal")), journal);
        EXPECT_EQ(papers.last()->text(QStringLiteral("title")), journal);
        EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Supplementary"))), papers.size());
        expectedTotal += round;
        EXPECT_EQ(papers.size(), expectedTotal);
    }
}

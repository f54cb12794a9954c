#include "FailingReads.h"
#include "LibraryFileFixtures.h"
#include "LibraryModel.h"

#include "platform/store/ArrayController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using namespace storetest;

namespace {

// Under the store's VFSs, which wrap the default found at their first use.
[[maybe_unused]] const bool failingReadsInstalled = (testsupport::FailingReads::install(), true);

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A library of papers, each with PDF records, saved and closed: enough rows for the PDF table and
// its UUID index to span several pages each. Answers the PDF records' UUIDs.
QList<QUuid> makeLibraryWithPDFs(LibraryFile& file) {
    QList<QUuid> uuids;
    auto context = file.open();
    for (int i = 0; i < 200; ++i) {
        ManagedObject* paper = insertPaper(*context, QStringLiteral("paper %1").arg(i));
        for (int j = 0; j < 10; ++j) {
            ManagedObject* pdf = context->insertObject(QStringLiteral("PDF"));
            uuids << QUuid::createUuid();
            pdf->setUuid(QStringLiteral("uuid"), uuids.last());
            pdf->setText(QStringLiteral("label"),
                         QStringLiteral("a label of some length %1").arg(j));
            pdf->setObject(QStringLiteral("paper"), paper);
        }
    }
    context->save();
    return uuids;
}

} // namespace

// A read that fails with an I/O error is an error, told once with the file and SQLite's reason:
// a fetch and a count throw rather than answer fewer rows, a fault of one object reads it as
// absent without ending the program, and the store is not taken for damaged.
TEST(StoreTrouble, AFailedReadIsToldOnceAndNeverAnsweredWithFewerRows) {
    LibraryFile file;
    makeLibraryWithPDFs(file);
    const qint64 offset = testsupport::middleLeafOffset(file.path(), QStringLiteral("PDF"));
    ASSERT_GE(offset, 0);
    const testsupport::FailingReads failing(file.path(), offset);
    auto context = ManagedObjectContext::create(
        PersistentStore::open(file.path(), libraryModel(), SqliteDatabase::Mode::ReadOnly));
    Told told;
    told.listen(context->persistentStore());

    const QList<ManagedObject*> papers = context->fetch(FetchRequest(QStringLiteral("Paper")));
    ASSERT_EQ(papers.size(), 200);
    int pdfs = 0;
    for (ManagedObject* paper : papers) // each PDF record a fault of its own
        pdfs += int(paper->objects(QStringLiteral("pdfs")).size());
    EXPECT_LT(pdfs, 2000);
    EXPECT_GT(testsupport::FailingReads::failures(), 0);
    for (const auto& [name, read] :
         std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"fetch", [&] { context->fetch(FetchRequest(QStringLiteral("PDF"))); }},
             {"count", [&] { context->count(FetchRequest(QStringLiteral("PDF"))); }}}) {
        SCOPED_TRACE(name);
        try {
            read();
            ADD_FAILURE() << "a failed read answered";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.code(), StoreError::Code::FetchFailed) << error.message().toStdString();
        }
    }
    // The whole file's check (a listing's) meets the same page: a failed read, not damage.
    try {
        context->persistentStore().checkPages();
        ADD_FAILURE() << "a page that could not be read passed the check";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::Code::FetchFailed) << error.message().toStdString();
    }
    EXPECT_TRUE(context->persistentStore().hasFailedToRead());
    EXPECT_FALSE(context->persistentStore().isDamaged());
    ASSERT_EQ(told.troubles, QList<PersistentStore::Trouble>{PersistentStore::Trouble::ReadFailed});
    EXPECT_TRUE(told.details[0].contains(file.path())) << told.details[0].toStdString();
    EXPECT_TRUE(told.details[0].contains(QStringLiteral("disk I/O error")))
        << told.details[0].toStdString();
}

// A paper whose PDF records lie partly on a page that cannot be read: deleting it, alone, with a
// paper that reads, or through a table's removal, throws the failed read and deletes nothing (no
// deletion hook runs, nothing is pending, the table keeps its rows); a lookup of one of those
// records by UUID throws rather than answer "none". A paper that reads is deleted whole, and once
// the page reads again the other one is still there with every record.
TEST(StoreTrouble, APaperWhoseRecordsCannotBeReadIsNotDeleted) {
    LibraryFile file;
    const QList<QUuid> uuids = makeLibraryWithPDFs(file);
    const qint64 offset = testsupport::middleLeafOffset(file.path(), QStringLiteral("PDF"));
    ASSERT_GE(offset, 0);
    qsizetype unreadable = -1; // the paper's index, in the order made
    {
        const testsupport::FailingReads failing(file.path(), offset);
        auto context = file.open();
        Told told;
        told.listen(context->persistentStore());
        const QList<ManagedObject*> papers = context->fetch(FetchRequest(QStringLiteral("Paper")));
        ASSERT_EQ(papers.size(), 200);
        for (qsizetype i = 0; i < papers.size() && unreadable < 0; ++i)
            if (papers[i]->objects(QStringLiteral("pdfs")).size() < 10) unreadable = i;
        ASSERT_GT(unreadable, 0);
        ManagedObject* paper = papers[unreadable];
        ManagedObject* readable = papers.first();
        ASSERT_EQ(readable->objects(QStringLiteral("pdfs")).size(), 10);
        ArrayController table(context);
        table.setContent(papers);
        const QList<int> rows{int(table.arrangedObjects().indexOf(readable)),
                              int(table.arrangedObjects().indexOf(paper))};
        PDF::trashed.clear();
        for (const auto& [name, remove] :
             std::initializer_list<std::pair<const char*, std::function<void()>>>{
                 {"one paper", [&] { context->deleteObject(paper); }},
                 {"with a paper that reads",
                  [&] {
                      context->deleteObjects({readable, paper});
                  }},
                 {"the table's removal",
                  [&] { table.removeObjectsAtArrangedObjectIndexes(rows); }}}) {
            SCOPED_TRACE(name);
            try {
                remove();
                ADD_FAILURE() << "deleted past a failed read";
            } catch (const StoreError& error) {
                EXPECT_EQ(error.code(), StoreError::Code::FetchFailed)
                    << error.message().toStdString();
            }
            EXPECT_FALSE(context->hasChanges());
            EXPECT_FALSE(paper->isDeleted());
            EXPECT_FALSE(readable->isDeleted());
            EXPECT_TRUE(PDF::trashed.isEmpty());
            EXPECT_EQ(table.arrangedObjects().size(), 200);
        }
        int lookups = 0;
        for (qsizetype j = 0; j < 10; ++j) {
            try {
                const QList<ManagedObject*> found = context->fetch(FetchRequest(
                    QStringLiteral("PDF"),
                    Predicate::equal(QStringLiteral("uuid"), uuids[unreadable * 10 + j])));
                EXPECT_EQ(found.size(), 1);
            } catch (const StoreError& error) {
                EXPECT_EQ(error.code(), StoreError::Code::FetchFailed);
                ++lookups;
            }
        }
        EXPECT_GT(lookups, 0);

        context->deleteObject(readable);
        EXPECT_EQ(PDF::trashed.size(), 10);
        context->save();
        EXPECT_EQ(told.all(),
                  QList<PersistentStore::Trouble>{PersistentStore::Trouble::ReadFailed});
    }
    auto reopened = file.open();
    EXPECT_EQ(reopened->count(FetchRequest(QStringLiteral("Paper"))), 199);
    EXPECT_EQ(reopened->count(FetchRequest(QStringLiteral("PDF"))), 1990);
    const QList<ManagedObject*> kept = reopened->fetch(FetchRequest(
        QStringLiteral("PDF"), Predicate::equal(QStringLiteral("uuid"), uuids[unreadable * 10])));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first()->object(QStringLiteral("paper"))->objects(QStringLiteral("pdfs")).size(),
              10);
}

// A read the operating system fails for a cause that may pass (a drive or a share not
// answering) is a failed read on the writer's connection and on a reader's, told as such, never
// damage, though SQLite reports EIO as a malformed page: the file is left byte for byte as it was,
// and the same store reads it whole once the reads succeed again.
TEST(StoreTrouble, AReadFailingForAWhileIsAFailedReadNeverDamage) {
    LibraryFile file;
    makeLibraryWithPDFs(file);
    const qint64 offset = testsupport::middleLeafOffset(file.path(), QStringLiteral("PDF"));
    ASSERT_GE(offset, 0);
    const QByteArray before = contents(file.path());
    for (const int error : {EIO, ESTALE, ENOTCONN, ETIMEDOUT})
        for (const SqliteDatabase::Mode mode :
             {SqliteDatabase::Mode::ReadWrite, SqliteDatabase::Mode::ReadOnly}) {
            SCOPED_TRACE(std::strerror(error));
            SCOPED_TRACE(mode == SqliteDatabase::Mode::ReadWrite ? "writer" : "reader");
            {
                std::optional<testsupport::FailingReads> failing;
                failing.emplace(file.path(), offset, error);
                auto context = ManagedObjectContext::create(
                    PersistentStore::open(file.path(), libraryModel(), mode));
                Told told;
                told.listen(context->persistentStore());
                for (const auto& [name, read] :
                     std::initializer_list<std::pair<const char*, std::function<void()>>>{
                         {"fetch", [&] { context->fetch(FetchRequest(QStringLiteral("PDF"))); }},
                         {"whole file's check",
                          [&] { context->persistentStore().checkPages(); }}}) {
                    SCOPED_TRACE(name);
                    try {
                        read();
                        ADD_FAILURE() << "a failed read answered";
                    } catch (const StoreError& error) {
                        EXPECT_EQ(error.code(), StoreError::Code::FetchFailed)
                            << error.message().toStdString();
                    }
                }
                EXPECT_FALSE(context->persistentStore().isDamaged());
                ASSERT_EQ(told.all(),
                          QList<PersistentStore::Trouble>{PersistentStore::Trouble::ReadFailed});
                EXPECT_TRUE(told.details[0].contains(QString::fromLocal8Bit(std::strerror(error))))
                    << told.details[0].toStdString();
                failing.reset();
                EXPECT_EQ(context->fetch(FetchRequest(QStringLiteral("PDF"))).size(), 2000);
                EXPECT_NO_THROW(context->persistentStore().checkPages());
            }
            EXPECT_EQ(contents(file.path()), before);
        }
}

// A page of the PDF records or of their UUID index overwritten: every paper's PDF records read,
// and every record looked up by UUID (as a peer's request does), end nothing; the library is
// marked damaged and told once, and a save attempt leaves the file byte for byte as it was.
TEST(StoreTrouble, ADamagedPageOfThePDFRecordsIsToldOnceAndEndsNothing) {
    for (const char* damaged : {"PDF", "PDF_uuid_index"}) {
        SCOPED_TRACE(damaged);
        LibraryFile file;
        const QList<QUuid> uuids = makeLibraryWithPDFs(file);
        ASSERT_TRUE(testsupport::damageTablePage(file.path(), QString::fromLatin1(damaged)));
        const QByteArray before = contents(file.path());
        {
            auto context = file.open();
            Told told;
            told.listen(context->persistentStore());
            for (ManagedObject* paper : context->fetch(FetchRequest(QStringLiteral("Paper"))))
                for (ManagedObject* pdf : paper->objects(QStringLiteral("pdfs")))
                    pdf->uuid(QStringLiteral("uuid"));
            for (const QUuid& uuid : uuids) {
                try {
                    context->fetch(FetchRequest(QStringLiteral("PDF"),
                                                Predicate::equal(QStringLiteral("uuid"), uuid)));
                } catch (const StoreError& error) {
                    EXPECT_EQ(error.code(), StoreError::Code::Damaged)
                        << error.message().toStdString();
                }
            }
            EXPECT_TRUE(context->persistentStore().isDamaged());
            EXPECT_EQ(told.troubles,
                      QList<PersistentStore::Trouble>{PersistentStore::Trouble::Damaged});
            insertTag(*context, QStringLiteral("new"));
            EXPECT_THROW(context->save(), StoreError);
        }
        EXPECT_EQ(contents(file.path()), before);
    }
}

// The library file replaced by another (renamed over it), removed, or moved away while the store
// has it open: the next save writes nothing and is refused, the handler is told once, the file
// now at the path is left byte for byte as it was, and after the close it opens whole; a file
// moved away keeps every save made before.
TEST(StoreTrouble, ALibraryFileReplacedWhileOpenIsWrittenNoMore) {
    enum class Change { Replaced, Removed, MovedAway };
    for (const Change change : {Change::Replaced, Change::Removed, Change::MovedAway}) {
        SCOPED_TRACE(int(change));
        LibraryFile file;
        LibraryFile other;
        {
            auto context = other.open();
            insertPaper(*context, QStringLiteral("the other library's"));
            context->save();
        }
        const QByteArray otherBytes = contents(other.path());
        const QString movedTo = file.path() + QStringLiteral(".moved");
        {
            auto context = file.open();
            Told told;
            told.listen(context->persistentStore());
            insertPaper(*context, QStringLiteral("saved before"));
            context->save();
            const QByteArray path = QFile::encodeName(file.path());
            switch (change) {
            case Change::Replaced:
                ASSERT_EQ(::rename(QFile::encodeName(other.path()).constData(), path.constData()),
                          0);
                break;
            case Change::Removed:
                ASSERT_EQ(::unlink(path.constData()), 0);
                break;
            case Change::MovedAway:
                ASSERT_EQ(::rename(path.constData(), QFile::encodeName(movedTo).constData()), 0);
                break;
            }
            insertPaper(*context, QStringLiteral("kept in the window"));
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    context->save();
                    ADD_FAILURE() << "saved into a file no longer at the path";
                } catch (const StoreError& error) {
                    EXPECT_EQ(error.code(), StoreError::Code::Replaced)
                        << error.message().toStdString();
                }
            }
            EXPECT_TRUE(context->persistentStore().isReplaced());
            EXPECT_TRUE(context->hasChanges());
            ASSERT_EQ(told.troubles,
                      QList<PersistentStore::Trouble>{PersistentStore::Trouble::Replaced});
            EXPECT_TRUE(told.details[0].contains(file.path())) << told.details[0].toStdString();
            EXPECT_TRUE(told.details[0].contains(QStringLiteral("replaced or removed")));
        }
        switch (change) {
        case Change::Replaced:
            EXPECT_EQ(contents(file.path()), otherBytes);
            EXPECT_EQ(storedTitles(file.path()), list({"the other library's"}));
            {
                auto reopened = file.open(); // as the next launch
                EXPECT_EQ(reopened->count(FetchRequest(QStringLiteral("Paper"))), 1);
            }
            break;
        case Change::Removed:
            EXPECT_FALSE(QFile::exists(file.path()));
            break;
        case Change::MovedAway:
            EXPECT_FALSE(QFile::exists(file.path()));
            EXPECT_EQ(storedTitles(movedTo), list({"saved before"}));
            break;
        }
    }
}

// A second claim on a library this process has open is refused without opening (and so
// without closing) a descriptor of it: closing any descriptor of a file ends the process's fcntl
// locks on it, SQLite's lasting shared lock of WAL mode among them.
TEST(StoreTrouble, ARefusedSecondClaimKeepsSQLitesLocks) {
    LibraryFile file;
    auto context = file.open();
    insertPaper(*context, QStringLiteral("paper"));
    context->save();
    // Closed only after the store, so it never ends the store's locks itself.
    const int library = ::open(QFile::encodeName(file.path()).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(library, 0);
    // SQLite's shared lock: a read lock on its range after the pending and reserved bytes. An
    // open file description lock conflicts with it even in the same process.
    const auto sharedLockHeld = [library] {
        struct flock query {};
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        query.l_start = 0x40000002;
        query.l_len = 510;
        return ::fcntl(library, F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK;
    };
    ASSERT_TRUE(sharedLockHeld());
    EXPECT_THROW(PersistentStore::open(file.path(), libraryModel()), StoreError);
    EXPECT_TRUE(sharedLockHeld());
    context.reset();
    ::close(library);
}

// A reader through a name whose log may be elsewhere (a second hard link) is refused as a writer
// is, with the same words, and leaves nothing beside that name.
TEST(StoreTrouble, AReadThroughASecondNameIsRefused) {
    LibraryFile file;
    {
        auto context = file.open();
        insertPaper(*context, QStringLiteral("paper"));
        context->save();
    }
    const QString second = file.path() + QStringLiteral(".second");
    ASSERT_EQ(
        ::link(QFile::encodeName(file.path()).constData(), QFile::encodeName(second).constData()),
        0);
    for (const auto mode : {SqliteDatabase::Mode::ReadWrite, SqliteDatabase::Mode::ReadOnly}) {
        try {
            PersistentStore::open(second, libraryModel(), mode);
            ADD_FAILURE() << "opened through a second name";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.code(), StoreError::Code::CannotOpen);
            EXPECT_TRUE(error.message().contains(QStringLiteral("2 names (hard links)")))
                << error.message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(second + QStringLiteral("-wal")));
        EXPECT_FALSE(QFile::exists(second + QStringLiteral("-shm")));
    }
}

// A store refused at opening writes nothing at its close: what another connection left in the
// log stays there, and the file keeps its bytes.
TEST(StoreTrouble, AStoreRefusedAtOpeningWritesNothingAtClose) {
    LibraryFile file;
    {
        auto context = file.open();
        insertPaper(*context, QStringLiteral("paper"));
        context->save();
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file.path()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    const QByteArray before = contents(file.path());
    try {
        PersistentStore::open(file.path(), libraryModel());
        ADD_FAILURE() << "opened";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::Code::NewerVersion);
    }
    EXPECT_EQ(contents(file.path()), before);
    sqlite3_close(other);
}

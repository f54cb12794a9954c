#include "FailingReads.h"
#include "FileMoment.h"
#include "FullDisk.h"
#include "LibraryFileFixtures.h"
#include "LibraryModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QThread>
#include <QUuid>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include <unistd.h>

using namespace platform;
using namespace storetest;

// The library file holds every saved edit by itself within seconds, its log never meets another
// file, and a log that is not the file's is set aside at opening.

namespace {

// Under the store's VFSs, which wrap the default found at their first use.
[[maybe_unused]] const bool failingReadsInstalled = (testsupport::FailingReads::install(), true);
[[maybe_unused]] const bool fileMomentInstalled = (testsupport::FileMoment::install(), true);
[[maybe_unused]] const bool fullDiskInstalled = (testsupport::FullDisk::install(), true);
using Moment = testsupport::FileMoment::Moment;

constexpr int patience = 30000;

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString papersIn(const QString& path) {
    return testsupport::sqliteAnswer(path, "SELECT COUNT(*) FROM Paper");
}

QString identifierOf(const QString& path) {
    return testsupport::sqliteAnswer(path, "SELECT value FROM Z_METADATA WHERE name = 'storeUUID'");
}

// A library of its own with `papers` papers, closed.
void makeLibrary(LibraryFile& file, int papers) {
    auto context = file.open();
    for (int i = 0; i < papers; ++i)
        insertPaper(*context, QStringLiteral("paper %1").arg(i));
    context->save();
}

// A log with committed pages of the library at `path`, as a writer killed after a save leaves
// it, put beside `besidePath`: the file at `path` itself is left as it was before that save.
void leaveHotLog(const QString& path, const QString& besidePath) {
    const QByteArray before = testsupport::whatIsAt(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_wal_autocheckpoint(db, 0);
    // As a save of the store does: a paper, and the metadata page rewritten.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO Paper (Z_PK, title) SELECT MAX(Z_PK) + 1, 'from the log' "
                           "FROM Paper; INSERT OR REPLACE INTO Z_METADATA (name, value) "
                           "VALUES ('nextKey.Paper', 100)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    const QByteArray log = testsupport::whatIsAt(path + QStringLiteral("-wal"));
    sqlite3_close(db);
    if (path == besidePath) write(path, before);
    write(besidePath + QStringLiteral("-wal"), log);
    QFile::remove(besidePath + QStringLiteral("-shm"));
}

QStringList setAsideIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.set-aside-*")}, QDir::Files, QDir::Name);
}

// A connection of plain SQLite to the file, as another program holds one: with a transaction
// that has read, it keeps the store from copying the log into the file.
struct Reader {
    explicit Reader(const QString& path) {
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "BEGIN; SELECT COUNT(*) FROM Paper", nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    ~Reader() { sqlite3_close(db); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    sqlite3* db = nullptr;
};

// The last copy of each page the log holds, by page number: what SQLite copies into the file,
// in that order. The log is of one run, every frame committed.
QMap<quint32, QByteArray> pagesOfLog(const QByteArray& log) {
    const quint32 pageSize = qFromBigEndian<quint32>(log.constData() + 8);
    QMap<quint32, QByteArray> pages;
    for (qsizetype at = 32; at + 24 + pageSize <= quint32(log.size()); at += 24 + pageSize)
        pages[qFromBigEndian<quint32>(log.constData() + at)] = log.mid(at + 24, pageSize);
    return pages;
}

} // namespace

// A copy of the file alone, taken a few seconds after a save while the store still has it open,
// holds what was saved: the log was emptied into it.
TEST(FileAlone, ACopyOfTheFileAloneHoldsTheLastSave) {
    LibraryFile file;
    auto context = file.open();
    insertPaper(*context, QStringLiteral("saved"));
    context->save();
    const QString copy = file.path() + QStringLiteral(".copy");
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            QFile::remove(copy);
            QFile::copy(file.path(), copy);
            return papersIn(copy) == u"1";
        },
        patience))
        << papersIn(copy).toStdString();
}

// A library renamed over the open one while nothing is saved: met within seconds by the store's
// watch, told once; the new file reads whole to SQLite with its own papers, is byte for byte as
// it was, and the next save is refused.
TEST(FileAlone, ARenameOverAnIdleLibraryIsMetAndLeavesTheNewFileWhole) {
    LibraryFile file;
    LibraryFile other;
    makeLibrary(other, 3);
    const QByteArray otherBytes = testsupport::whatIsAt(other.path());
    {
        auto context = file.open();
        Told told;
        told.listen(context->persistentStore());
        insertPaper(*context, QStringLiteral("mine"));
        context->save();
        ASSERT_EQ(::rename(QFile::encodeName(other.path()).constData(),
                           QFile::encodeName(file.path()).constData()),
                  0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !told.all().isEmpty(); }, patience));
        EXPECT_EQ(told.all(), QList<PersistentStore::Trouble>{PersistentStore::Trouble::Replaced});
        EXPECT_EQ(testsupport::sqliteAnswer(file.path(), "PRAGMA integrity_check"),
                  QStringLiteral("ok"));
        EXPECT_EQ(papersIn(file.path()), QStringLiteral("3"));
        insertPaper(*context, QStringLiteral("mine too"));
        EXPECT_THROW(context->save(), StoreError);
    }
    EXPECT_EQ(testsupport::whatIsAt(file.path()), otherBytes);
    EXPECT_EQ(papersIn(file.path()), QStringLiteral("3"));
}

// Another library copied over the open one in place (the same inode, as `cp` does): told within
// seconds as written over, and nothing of this store reaches it, after an edit and the close, nor
// stays beside it (its empty log and the log's index).
TEST(FileAlone, ACopyOverTheOpenLibraryIsToldAndLeftAsCopied) {
    LibraryFile file;
    LibraryFile other;
    makeLibrary(other, 2);
    const QByteArray otherBytes = testsupport::whatIsAt(other.path());
    {
        auto context = file.open();
        Told told;
        told.listen(context->persistentStore());
        for (int i = 0; i < 50; ++i)
            insertPaper(*context, QStringLiteral("mine %1").arg(i));
        context->save();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return QFileInfo(file.path() + "-wal").size() == 0; }, patience));
        write(file.path(), otherBytes);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !told.all().isEmpty(); }, patience));
        EXPECT_EQ(told.all(), QList<PersistentStore::Trouble>{PersistentStore::Trouble::Replaced});
        EXPECT_TRUE(told.details[0].contains(QStringLiteral("written over")))
            << told.details[0].toStdString();
        insertPaper(*context, QStringLiteral("after the copy"));
        try {
            context->save();
            ADD_FAILURE() << "saved into a file written over";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.code(), StoreError::Code::Replaced) << error.message().toStdString();
        }
    }
    for (const char* beside : {"-wal", "-shm"})
        EXPECT_FALSE(QFile::exists(file.path() + QLatin1String(beside))) << beside;
    EXPECT_EQ(testsupport::whatIsAt(file.path()), otherBytes);
    EXPECT_EQ(testsupport::sqliteAnswer(file.path(), "PRAGMA integrity_check"),
              QStringLiteral("ok"));
}

// Another library copied over the open one in place while the store copies its log into it
// after a save: between two pages of the copy, between the store's look at the file and the
// write of a page after it, or just after a page was written and before the store looked at what
// its write left. Told as written over; nothing more of the store reaches the file (but the one
// page already under way, past the copy's end), which stays as copied and whole, and the log,
// which still holds the save, is set aside and kept.
TEST(FileAlone, ACopyOverTheLibraryWhileItsLogIsCopiedInIsToldAndLeftAsCopied) {
    struct Case {
        const char* name;
        const char* file; // beside the library's path
        Moment moment;
        int nth;
    };
    for (const Case& c :
         {Case{"between two pages", "-wal", Moment::BeforeRead, 3},
          Case{"just before a page beyond the copy, once looked at", "", Moment::BeforeWrite, 34},
          Case{"just after a page", "", Moment::AfterWrite, 3}}) {
        SCOPED_TRACE(c.name);
        LibraryFile file;
        LibraryFile other;
        // Of another size than the library when the copy lands, as a real copy is while under
        // way: one made whole in the instant between a write and its look is not told apart.
        makeLibrary(other, 2000);
        const QByteArray otherBytes = testsupport::whatIsAt(other.path());
        const QString folder = QFileInfo(file.path()).absolutePath();
        {
            auto context = file.open();
            Told told;
            told.listen(context->persistentStore());
            for (int i = 0; i < 8000; ++i)
                insertPaper(*context, QStringLiteral("a paper of a large save, number %1").arg(i));
            const testsupport::FileMoment copy(file.path() + QString::fromLatin1(c.file), c.moment,
                                               c.nth, [&] { write(file.path(), otherBytes); });
            context->save();
            ASSERT_TRUE(testsupport::waitUntil([&] { return !told.all().isEmpty(); }, patience));
            EXPECT_TRUE(copy.happened());
            EXPECT_EQ(told.all(),
                      QList<PersistentStore::Trouble>{PersistentStore::Trouble::Replaced});
            EXPECT_TRUE(told.details[0].contains(QStringLiteral("written over")))
                << told.details[0].toStdString();
            EXPECT_TRUE(testsupport::holdsTheCopy(testsupport::whatIsAt(file.path()), otherBytes));
            const QStringList aside = setAsideIn(folder);
            ASSERT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();
            EXPECT_TRUE(told.details[0].contains(aside[0])) << told.details[0].toStdString();
            EXPECT_TRUE(told.details[0].contains(QStringLiteral("copy the file there again")))
                << told.details[0].toStdString();
            EXPECT_GT(QFileInfo(folder + u'/' + aside[0]).size(), 0);
            insertPaper(*context, QStringLiteral("after the copy"));
            EXPECT_THROW(context->save(), StoreError);
        }
        const QByteArray left = testsupport::whatIsAt(file.path());
        EXPECT_FALSE(QFile::exists(file.path() + QStringLiteral("-wal")));
        EXPECT_TRUE(testsupport::holdsTheCopy(left, otherBytes));
        EXPECT_EQ(left.size() == otherBytes.size(), c.moment != Moment::BeforeWrite);
        EXPECT_EQ(testsupport::sqliteAnswer(file.path(), "PRAGMA integrity_check"),
                  QStringLiteral("ok"));
        EXPECT_EQ(papersIn(file.path()), QStringLiteral("2000"));
    }
}

// No room for the library file to grow from a save on (its log has room): the copy of the log
// into the file meets the full disk, whichever copy comes first (the watch's after the save, or
// the close's right after it), and it is told once; the log keeps the save for the next opening,
// whose own copy tells the full disk again while there is no room, and, once there is, copies
// the log in and tells nothing.
TEST(FileAlone, AFullDiskMetByAnyCopyOfTheLogIsToldOnce) {
    using Troubles = QList<PersistentStore::Trouble>;
    for (const bool closedAtOnce : {true, false}) {
        SCOPED_TRACE(closedAtOnce ? "closed at once" : "closed after the watch's copy");
        LibraryFile file;
        makeLibrary(file, 2);
        {
            const testsupport::FullDisk full(file.path());
            {
                auto context = file.open();
                Told told;
                told.listen(context->persistentStore());
                for (int i = 0; i < 200; ++i)
                    insertPaper(*context, QStringLiteral("a paper of the save, number %1").arg(i));
                context->save();
                if (!closedAtOnce) {
                    ASSERT_TRUE(
                        testsupport::waitUntil([&] { return !told.all().isEmpty(); }, patience));
                }
                context->persistentStore().close();
                EXPECT_EQ(told.all(), Troubles{PersistentStore::Trouble::DiskFull});
                EXPECT_GT(QFileInfo(file.path() + QStringLiteral("-wal")).size(), 0);
            }
            auto context = file.open();
            Told told;
            told.listen(context->persistentStore());
            EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Paper"))), 202);
            context->persistentStore().close();
            EXPECT_EQ(told.all(), Troubles{PersistentStore::Trouble::DiskFull});
        }
        {
            auto context = file.open();
            Told told;
            told.listen(context->persistentStore());
            EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Paper"))), 202);
            context->persistentStore().close();
            EXPECT_EQ(told.all(), Troubles());
        }
        EXPECT_EQ(papersIn(file.path()), QStringLiteral("202"));
    }
}

// Another library renamed over the path while a store opens it, after the claim and the look at
// the log beside it (the claimed file's own, left by a writer killed after a save): the store
// opens the library the path names then, and nothing of the claimed file's log is written into
// it; that log is set aside, told and kept, and the claimed file, moved away, is as it was.
TEST(FileAlone, ALibraryRenamedInWhileTheStoreOpensGetsNothingOfTheOldLog) {
    LibraryFile file;
    LibraryFile other;
    makeLibrary(file, 2);
    makeLibrary(other, 5);
    leaveHotLog(file.path(), file.path());
    const QByteArray bytes = testsupport::whatIsAt(file.path());
    const QByteArray log = testsupport::whatIsAt(file.path() + QStringLiteral("-wal"));
    const QString otherIdentifier = identifierOf(other.path());
    const QString moved = file.path() + QStringLiteral(".moved");
    const QString folder = QFileInfo(file.path()).absolutePath();
    {
        const testsupport::FileMoment rename(file.path(), Moment::BeforeOpenForWriting, 1, [&] {
            ASSERT_TRUE(QFile::rename(file.path(), moved));
            ASSERT_TRUE(QFile::rename(other.path(), file.path()));
        });
        auto context = file.open();
        Told told;
        told.listen(context->persistentStore());
        EXPECT_TRUE(rename.happened());
        EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Paper"))), 5);
        EXPECT_EQ(context->persistentStore().identifier().toString(QUuid::WithoutBraces),
                  otherIdentifier.toLower());
        EXPECT_EQ(told.all(),
                  QList<PersistentStore::Trouble>{PersistentStore::Trouble::LogSetAside});
        const QStringList aside = setAsideIn(folder);
        ASSERT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();
        EXPECT_EQ(testsupport::whatIsAt(folder + u'/' + aside[0]), log);
    }
    EXPECT_EQ(testsupport::sqliteAnswer(file.path(), "PRAGMA integrity_check"),
              QStringLiteral("ok"));
    EXPECT_EQ(papersIn(file.path()), QStringLiteral("5"));
    EXPECT_EQ(testsupport::whatIsAt(moved), bytes);
}

// The library moved away while a store opens it, its name then naming nothing, at the open for
// writing and at each read of the file on the way (SQLite opens the log by that name at the first
// read): the opening never fails on it and never makes a file of nothing. The store holds either
// the moved library, had before its name went, with the log's edit; or a new library, the moved
// one's log set aside and kept, and the moved one as it was.
TEST(FileAlone, ALibraryMovedAwayAtAnyMomentOfTheOpeningIsHeldWholeOrLeftAsItWas) {
    QSet<bool> held;
    for (int nth = 0; nth < 100; ++nth) {
        SCOPED_TRACE(nth);
        LibraryFile file;
        makeLibrary(file, 2);
        const QString identifier = identifierOf(file.path());
        leaveHotLog(file.path(), file.path());
        const QByteArray bytes = testsupport::whatIsAt(file.path());
        const QByteArray log = testsupport::whatIsAt(file.path() + QStringLiteral("-wal"));
        const QString moved = file.path() + QStringLiteral(".moved");
        const QString folder = QFileInfo(file.path()).absolutePath();
        const testsupport::FileMoment move(
            file.path(), nth == 0 ? Moment::BeforeOpenForWriting : Moment::BeforeRead,
            std::max(nth, 1), [&] { ASSERT_TRUE(QFile::rename(file.path(), moved)); });
        std::shared_ptr<ManagedObjectContext> context;
        ASSERT_NO_THROW(context = file.open());
        if (!move.happened()) break; // every read of the opening was a moment
        const bool holdsMoved =
            context->persistentStore().identifier().toString(QUuid::WithoutBraces) ==
            identifier.toLower();
        held << holdsMoved;
        const QStringList aside = setAsideIn(folder).filter(QStringLiteral("-wal."));
        if (holdsMoved) {
            EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Paper"))), 3);
            EXPECT_TRUE(aside.isEmpty()) << aside.join(u' ').toStdString();
        } else {
            EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Paper"))), 0);
            ASSERT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();
            EXPECT_EQ(testsupport::whatIsAt(folder + u'/' + aside[0]), log);
            context.reset();
            EXPECT_EQ(testsupport::whatIsAt(moved), bytes);
        }
    }
    EXPECT_EQ(held, (QSet<bool>{false, true})) << "moments both before and after the log's opening";
}

// The path cannot be looked at for a while (a network home timing out; here a link in the path
// that loops): saves meanwhile fail as passing, nothing is taken for a replacement, and the edit
// is saved once the path answers again.
TEST(FileAlone, APathThatCannotBeLookedAtForAWhileIsNotAReplacement) {
    LibraryFile file;
    makeLibrary(file, 1);
    const QString folder = QFileInfo(file.path()).absolutePath();
    const QString real = folder + QStringLiteral("/real");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::rename(file.path(), real + QStringLiteral("/Library.sqlite")));
    const QString link = folder + QStringLiteral("/through");
    ASSERT_TRUE(QFile::link(real, link));
    const QString path = link + QStringLiteral("/Library.sqlite");
    auto context = ManagedObjectContext::create(PersistentStore::open(path, libraryModel()));
    Told told;
    told.listen(context->persistentStore());

    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(link, link)); // stat answers ELOOP, not "no such file"
    insertPaper(*context, QStringLiteral("saved afterwards"));
    try {
        context->save();
        ADD_FAILURE() << "saved without looking at the path";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::Code::SaveFailed) << error.message().toStdString();
        EXPECT_TRUE(error.isTransient());
    }
    QThread::msleep(2500); // the watch looks meanwhile
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(real, link));
    context->save();
    EXPECT_FALSE(context->persistentStore().isReplaced());
    EXPECT_TRUE(told.all().isEmpty());
    EXPECT_EQ(papersIn(path), QStringLiteral("2"));
}

// A log beside the path: replayed when it is the file's own (a writer killed after a save), set
// aside under a dated name and told once when it is another library's or the file is missing;
// never written into the file, never removed.
TEST(FileAlone, ALogThatIsNotTheFilesIsSetAsideAtOpening) {
    enum class Log { Own, Another, FileMissing };
    for (const Log kind : {Log::Own, Log::Another, Log::FileMissing}) {
        SCOPED_TRACE(int(kind));
        LibraryFile file;
        LibraryFile other;
        makeLibrary(file, 2);
        makeLibrary(other, 5);
        const QString otherIdentifier = identifierOf(other.path());
        leaveHotLog(kind == Log::Own ? file.path() : other.path(), file.path());
        if (kind == Log::FileMissing) QFile::remove(file.path());
        const QByteArray log = testsupport::whatIsAt(file.path() + QStringLiteral("-wal"));
        const QString folder = QFileInfo(file.path()).absolutePath();
        {
            auto context = file.open();
            Told told;
            told.listen(context->persistentStore());
            const qsizetype papers = context->count(FetchRequest(QStringLiteral("Paper")));
            if (kind == Log::Own) {
                EXPECT_EQ(papers, 3);
                EXPECT_TRUE(told.all().isEmpty());
                EXPECT_TRUE(setAsideIn(folder).isEmpty());
                continue;
            }
            EXPECT_EQ(papers, kind == Log::Another ? 2 : 0);
            EXPECT_NE(context->persistentStore().identifier().toString(QUuid::WithoutBraces),
                      otherIdentifier.toLower());
            EXPECT_EQ(told.all(),
                      QList<PersistentStore::Trouble>{PersistentStore::Trouble::LogSetAside});
            const QStringList aside = setAsideIn(folder);
            ASSERT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();
            EXPECT_TRUE(aside[0].startsWith(QStringLiteral("Library.sqlite-wal.set-aside-")));
            EXPECT_TRUE(told.details[0].contains(aside[0])) << told.details[0].toStdString();
            EXPECT_EQ(testsupport::whatIsAt(folder + u'/' + aside[0]), log);
        }
        EXPECT_EQ(testsupport::sqliteAnswer(file.path(), "PRAGMA integrity_check"),
                  QStringLiteral("ok"));
        EXPECT_EQ(papersIn(file.path()), kind == Log::Another ? u"2" : u"0");
    }
}

// The papers the file alone holds, its log not read.
QString papersInFileAlone(const QString& path) {
    const QString copy = path + QStringLiteral(".alone");
    QFile::remove(copy);
    QFile::copy(path, copy);
    const QString papers = papersIn(copy);
    QFile::remove(copy);
    return papers;
}

// A log of the store's own, as a writer killed after a save leaves it, is replayed into the file
// it began on, and into that file with part or all of the log already copied in (killed while
// the log was emptied). Beside an older copy of the same library (same storeUUID, put back over
// the path after the crash), the same log is not the file's: set aside, kept and told, and the
// copy opened whole as it is.
TEST(FileAlone, ALogIsReplayedOnlyIntoTheFileItBeganOn) {
    LibraryFile file;
    makeLibrary(file, 2);
    const QByteArray older = testsupport::whatIsAt(file.path());
    QByteArray crashedFile;
    QByteArray crashedLog;
    QByteArray emptiedFile;
    {
        auto context = file.open();
        insertPaper(*context, QStringLiteral("third"));
        context->save();
        // The log emptied, not only copied in: the next save then begins a run of its own.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return QFileInfo(file.path() + QStringLiteral("-wal")).size() == 0; }, patience));
        ASSERT_EQ(papersInFileAlone(file.path()), QStringLiteral("3"));
        // A reader's snapshot keeps the next save in the log, as a kill before its emptying does.
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file.path()).constData(), &reader), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM Paper", nullptr, nullptr, nullptr),
            SQLITE_OK);
        insertPaper(*context, QStringLiteral("fourth"));
        context->save();
        crashedFile = testsupport::whatIsAt(file.path());
        crashedLog = testsupport::whatIsAt(file.path() + QStringLiteral("-wal"));
        sqlite3_close(reader);
        ASSERT_TRUE(testsupport::waitUntil([&] { return papersInFileAlone(file.path()) == u"4"; },
                                           patience));
        emptiedFile = testsupport::whatIsAt(file.path());
    }
    ASSERT_GT(crashedLog.size(), 32);
    const QString folder = QFileInfo(file.path()).absolutePath();
    struct Case {
        const char* name;
        const QByteArray& fileBytes;
        qsizetype papers;
        bool setAside;
    };
    for (const Case& c : {Case{"the file the log began on", crashedFile, 4, false},
                          Case{"the log already copied in", emptiedFile, 4, false},
                          Case{"an older copy of the library", older, 2, true}}) {
        SCOPED_TRACE(c.name);
        write(file.path(), c.fileBytes);
        write(file.path() + QStringLiteral("-wal"), crashedLog);
        QFile::remove(file.path() + QStringLiteral("-shm"));
        {
            auto context = file.open();
            Told told;
            told.listen(context->persistentStore());
            EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Paper"))), c.papers);
            const QStringList aside = setAsideIn(folder);
            if (c.setAside) {
                EXPECT_EQ(told.all(),
                          QList<PersistentStore::Trouble>{PersistentStore::Trouble::LogSetAside});
                ASSERT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();
                EXPECT_EQ(testsupport::whatIsAt(folder + u'/' + aside[0]), crashedLog);
                QFile::remove(folder + u'/' + aside[0]);
            } else {
                EXPECT_TRUE(told.all().isEmpty());
                EXPECT_TRUE(aside.isEmpty()) << aside.join(u' ').toStdString();
            }
        }
        EXPECT_EQ(testsupport::sqliteAnswer(file.path(), "PRAGMA integrity_check"),
                  QStringLiteral("ok"));
        EXPECT_EQ(papersIn(file.path()), QString::number(c.papers));
    }
}

// A crash-left log that a reader still needs at opening (its snapshot is older than the log's
// last save) cannot go into the file then: the store tries again until it is in, without a save.
TEST(FileAlone, ALogThatAReaderHoldsAtOpeningGoesIntoTheFileOnceTheReaderIsDone) {
    LibraryFile file;
    makeLibrary(file, 2);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file.path()).constData(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM Paper", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // A writer's save after the reader's snapshot, the writer then gone without a checkpoint.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file.path()).constData(), &writer), SQLITE_OK);
    sqlite3_wal_autocheckpoint(writer, 0);
    ASSERT_EQ(sqlite3_exec(writer,
                           "INSERT INTO Paper (Z_PK, title) SELECT MAX(Z_PK) + 1, 'from the log' "
                           "FROM Paper",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(writer);
    auto context = file.open();
    EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Paper"))), 3);
    EXPECT_EQ(papersInFileAlone(file.path()), QStringLiteral("2"));
    sqlite3_close(reader);
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return papersInFileAlone(file.path()) == u"3"; }, patience));
}

// A copy of the log into the file cut short (a kill, a power cut or a full disk while the store
// keeps the file alone) leaves the file with the log's first pages, in page order: its first page
// already names the whole size, so the file alone reads as damaged. The log is still the file's:
// replayed whole, nothing set aside, nothing told, from the first page copied to the last.
TEST(FileAlone, ALogCopiedIntoTheFileInPartIsReplayedWhole) {
    LibraryFile file;
    makeLibrary(file, 2);
    QByteArray before;
    QByteArray log;
    {
        auto context = file.open();
        const Reader reader(file.path());
        for (int i = 0; i < 1500; ++i)
            insertPaper(*context, QStringLiteral("restored paper %1 ").arg(i) + QString(300, u'x'));
        context->save();
        before = testsupport::whatIsAt(file.path());
        log = testsupport::whatIsAt(file.path() + QStringLiteral("-wal"));
    }
    const QMap<quint32, QByteArray> pages = pagesOfLog(log);
    const qsizetype pageSize = pages.first().size();
    ASSERT_GT(pages.lastKey() * pageSize, before.size() + 10 * pageSize) << "the file grows";
    const QString folder = QFileInfo(file.path()).absolutePath();
    for (const double share : {0.0, 0.15, 0.45, 0.75, 1.0}) {
        SCOPED_TRACE(share);
        QByteArray partly = before;
        const qsizetype copied = std::max<qsizetype>(1, qsizetype(share * double(pages.size())));
        for (auto page = pages.begin(); page != std::next(pages.begin(), copied); ++page) {
            const qsizetype at = qsizetype(page.key() - 1) * pageSize;
            if (partly.size() < at + pageSize) partly.resize(at + pageSize);
            partly.replace(at, pageSize, page.value());
        }
        write(file.path(), partly);
        write(file.path() + QStringLiteral("-wal"), log);
        QFile::remove(file.path() + QStringLiteral("-shm"));
        {
            auto context = file.open();
            Told told;
            told.listen(context->persistentStore());
            EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Paper"))), 1502);
            EXPECT_TRUE(told.all().isEmpty()) << told.details.join(u' ').toStdString();
            EXPECT_TRUE(setAsideIn(folder).isEmpty());
        }
        EXPECT_EQ(testsupport::sqliteAnswer(file.path(), "PRAGMA integrity_check"),
                  QStringLiteral("ok"));
        EXPECT_EQ(papersIn(file.path()), QStringLiteral("1502"));
        for (const QString& aside : setAsideIn(folder))
            QFile::remove(folder + u'/' + aside);
    }
}

// A program that must end soon (a signal) closes the library without copying a log of hundreds of
// megabytes into the file: the log is left beside it, and the next opening copies it in, holding
// every save, setting nothing aside and telling nothing. A small log is copied in as ever.
TEST(FileAlone, AHurriedCloseLeavesALargeLogThatTheNextOpeningCopiesIn) {
    LibraryFile file;
    makeLibrary(file, 2);
    const QString log = file.path() + QStringLiteral("-wal");
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large log" : "small log");
        sqlite3* reader = nullptr; // read-only: its close copies nothing
        {
            auto context = file.open();
            // A reader's snapshot keeps the store from copying the log in meanwhile.
            ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file.path()).constData(), &reader,
                                      SQLITE_OPEN_READONLY, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM Paper", nullptr, nullptr,
                                   nullptr),
                      SQLITE_OK);
            const int papers = large ? 72 : 3;
            for (int i = 0; i < papers; ++i)
                insertPaper(*context, QStringLiteral("paper %1 ").arg(i) + QString(1 << 20, u'x'));
            context->save();
            ASSERT_EQ(QFileInfo(log).size() > PersistentStore::hurriedLogBytes, large);
            sqlite3_close(std::exchange(reader, nullptr));
            context->persistentStore().close(PersistentStore::Closing::Hurried);
        }
        EXPECT_EQ(QFileInfo::exists(log), large);
        const QString expected = QString::number(large ? 77 : 5);
        {
            auto context = file.open();
            Told told;
            told.listen(context->persistentStore());
            EXPECT_EQ(QString::number(context->count(FetchRequest(QStringLiteral("Paper")))),
                      expected);
            EXPECT_TRUE(told.all().isEmpty()) << told.details.join(u' ').toStdString();
            EXPECT_TRUE(setAsideIn(QFileInfo(file.path()).absolutePath()).isEmpty());
        }
        EXPECT_FALSE(QFileInfo::exists(log));
        EXPECT_EQ(papersIn(file.path()), expected);
        EXPECT_EQ(testsupport::sqliteAnswer(file.path(), "PRAGMA integrity_check"),
                  QStringLiteral("ok"));
    }
}

// A log another program (the sqlite3 shell) wrote for a copy of the library names no library:
// put beside the library, it is set aside, kept and told, and the library opens as it was saved.
// The log of such a program still connected to the library itself is its live log: left to
// SQLite, which reads it.
TEST(FileAlone, AnotherProgramsLogIsSetAsideUnlessItIsStillOpen) {
    LibraryFile file;
    makeLibrary(file, 2);
    const QString copy = file.path() + QStringLiteral(".copy");
    ASSERT_TRUE(QFile::copy(file.path(), copy));
    QByteArray foreignLog;
    {
        const Reader held(copy); // keeps the shell's edit in its log
        sqlite3* shell = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(copy).constData(), &shell), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(shell, "UPDATE Paper SET title = 'edited in the copy'", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        foreignLog = testsupport::whatIsAt(copy + QStringLiteral("-wal"));
        sqlite3_close(shell);
    }
    ASSERT_GT(foreignLog.size(), 32);
    {
        auto context = file.open();
        insertPaper(*context, QStringLiteral("saved since the copy"));
        context->save();
    }
    const QString folder = QFileInfo(file.path()).absolutePath();
    write(file.path() + QStringLiteral("-wal"), foreignLog);
    QFile::remove(file.path() + QStringLiteral("-shm"));
    {
        auto context = file.open();
        Told told;
        told.listen(context->persistentStore());
        EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Paper"))), 3);
        EXPECT_EQ(told.all(),
                  QList<PersistentStore::Trouble>{PersistentStore::Trouble::LogSetAside});
        const QStringList aside = setAsideIn(folder);
        ASSERT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();
        EXPECT_EQ(testsupport::whatIsAt(folder + u'/' + aside[0]), foreignLog);
        QFile::remove(folder + u'/' + aside[0]);
    }
    EXPECT_EQ(testsupport::sqliteAnswer(file.path(), "PRAGMA integrity_check"),
              QStringLiteral("ok"));
    EXPECT_EQ(testsupport::sqliteAnswer(
                  file.path(), "SELECT COUNT(*) FROM Paper WHERE title = 'edited in the copy'"),
              QStringLiteral("0"));

    sqlite3* live = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file.path()).constData(), &live), SQLITE_OK);
    sqlite3_wal_autocheckpoint(live, 0);
    ASSERT_EQ(
        sqlite3_exec(live, "UPDATE Paper SET title = 'edited live'", nullptr, nullptr, nullptr),
        SQLITE_OK);
    ASSERT_GT(QFileInfo(file.path() + QStringLiteral("-wal")).size(), 0);
    {
        auto context = file.open();
        Told told;
        told.listen(context->persistentStore());
        EXPECT_TRUE(told.all().isEmpty()) << told.details.join(u' ').toStdString();
        EXPECT_TRUE(setAsideIn(folder).isEmpty());
    }
    sqlite3_close(live);
    EXPECT_EQ(testsupport::sqliteAnswer(file.path(),
                                        "SELECT COUNT(*) FROM Paper WHERE title = 'edited live'"),
              QStringLiteral("3"));
}

// A change of the layout at opening (an index the model has and the file lacks), held only in
// the log as a kill before the log is emptied leaves it, is the file's own: replayed, not set
// aside.
TEST(FileAlone, ALogHoldingOnlyAChangeOfTheLayoutIsTheFilesOwn) {
    LibraryFile file;
    makeLibrary(file, 2);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file.path()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "DROP INDEX PDF_uuid_index", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    QByteArray before;
    QByteArray log;
    {
        const Reader reader(file.path());
        auto context = file.open();
        before = testsupport::whatIsAt(file.path());
        log = testsupport::whatIsAt(file.path() + QStringLiteral("-wal"));
    }
    ASSERT_GT(log.size(), 32);
    write(file.path(), before);
    write(file.path() + QStringLiteral("-wal"), log);
    QFile::remove(file.path() + QStringLiteral("-shm"));
    {
        auto context = file.open();
        Told told;
        told.listen(context->persistentStore());
        EXPECT_TRUE(told.all().isEmpty()) << told.details.join(u' ').toStdString();
    }
    EXPECT_TRUE(setAsideIn(QFileInfo(file.path()).absolutePath()).isEmpty());
    EXPECT_EQ(testsupport::sqliteAnswer(
                  file.path(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'PDF_uuid_index'"),
              QStringLiteral("1"));
}

// A library whose reads fail at opening (a share not answering) is not opened, said as a read
// that failed, and its own log is neither set aside nor copied in: the next opening, with the
// reads answering again, replays it.
TEST(FileAlone, AFileThatCannotBeReadAtOpeningKeepsItsLog) {
    LibraryFile file;
    makeLibrary(file, 2);
    leaveHotLog(file.path(), file.path());
    const QString logPath = file.path() + QStringLiteral("-wal");
    const QByteArray bytes = testsupport::whatIsAt(file.path());
    const QByteArray log = testsupport::whatIsAt(logPath);
    for (const int error : {EIO, ETIMEDOUT}) {
        SCOPED_TRACE(std::strerror(error));
        const testsupport::FailingReads failing(file.path(), 0, error);
        try {
            file.open();
            ADD_FAILURE() << "opened";
        } catch (const StoreError& refused) {
            EXPECT_EQ(refused.code(), StoreError::Code::CannotOpen);
            EXPECT_TRUE(refused.message().contains(QStringLiteral("disk I/O error")))
                << refused.message().toStdString();
        }
        EXPECT_TRUE(setAsideIn(QFileInfo(file.path()).absolutePath()).isEmpty());
        EXPECT_EQ(testsupport::whatIsAt(file.path()), bytes);
        EXPECT_EQ(testsupport::whatIsAt(logPath), log);
    }
    auto context = file.open();
    EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Paper"))), 3);
}

// A reader leaves nothing beside a library that had nothing beside it.
TEST(FileAlone, AReaderLeavesNoLogBesideTheFile) {
    LibraryFile file;
    makeLibrary(file, 2);
    {
        auto context = ManagedObjectContext::create(
            PersistentStore::open(file.path(), libraryModel(), SqliteDatabase::Mode::ReadOnly));
        EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Paper"))), 2);
        context->persistentStore().checkPages();
    }
    EXPECT_EQ(QDir(QFileInfo(file.path()).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("Library.sqlite")});
}

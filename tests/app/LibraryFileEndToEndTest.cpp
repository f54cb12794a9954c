#include "LibraryFileFixtures.h"
#include "RunningProgram.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>

#include <sys/stat.h>

#include <sys/stat.h>

// The library file stands alone while the real program runs: what is renamed, copied or moved
// over it, or copied out of it, is whole to plain SQLite, and its log never meets another file.

namespace {

const QString openLink = QStringLiteral("lumetra://?doi=10.1016/S0140-1&action=open");

// Read with plain SQLite, as another program does.
QString papersIn(const QString& file) {
    return testsupport::sqliteAnswer(file, "SELECT COUNT(*) FROM Paper");
}
// When the paper's PDF was last opened, as a number; SQLite's error or "never" otherwise.
QString lastOpenedIn(const QString& file) {
    return testsupport::sqliteAnswer(
        file,
        "SELECT IFNULL(lastOpened, 'never') FROM Supplementary WHERE doi = '10.1016/S0140-1'");
}
// Whether the file holds an opening of the paper's PDF other than `before`.
bool openedIn(const QString& file, const QString& before = {}) {
    bool isNumber = false;
    const QString answer = lastOpenedIn(file);
    answer.toDouble(&isNumber);
    return isNumber && answer != before;
}
QString identifierOf(const QString& file) {
    return testsupport::sqliteAnswer(file, "SELECT value FROM Z_METADATA WHERE name = 'storeUUID'");
}

// What the next launch finds, opening the library read-write as the program does: its papers
// (-1 when it was refused) and what it was told at the opening.
struct Opened {
    qsizetype papers = -1;
    QStringList told;
};
Opened openTheLibrary(const QString& file) {
    Opened opened;
    try {
        auto store = platform::PersistentStore::open(file, app::libraryModel());
        store->setTroubleHandler([&opened](platform::PersistentStore::Trouble,
                                           const QString& details) { opened.told << details; });
        const auto context = platform::ManagedObjectContext::create(std::move(store));
        opened.papers = context->count(platform::FetchRequest(app::Paper::entityName()));
    } catch (const platform::StoreError& error) {
        opened.told << error.message();
    }
    return opened;
}

qint64 sizeOf(const QString& file) {
    struct stat status {};
    return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? qint64(status.st_size) : -1;
}

// Waits, reading the program's log meanwhile: a full pipe would stop it.
bool waitWhileLogging(QProcess* process, QByteArray& log, const std::function<bool()>& condition,
                      int milliseconds) {
    return QTest::qWaitFor(
        [&] {
            log += process->readAll();
            return condition();
        },
        milliseconds);
}

// Whether a program holds the lock on the file at the path (its flock, as /proc/locks lists it).
bool isLocked(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return false;
    const QByteArray inode = ':' + QByteArray::number(quint64(status.st_ino)) + ' ';
    for (const QByteArray& line : locks.readAll().split('\n'))
        if (line.contains(" FLOCK ") && line.contains(inode)) return true;
    return false;
}

class LibraryFileEndToEndTest : public RunningProgramTest {
protected:
    QString library() const { return path("data/Lumetra/Lumetra.sqlite"); }

    // Another library of that many generated papers, made by the developer tool.
    QString otherLibrary(int papers) {
        const QString other = path("other.sqlite");
        EXPECT_TRUE(runDevtool({QStringLiteral("library"), QStringLiteral("--generate"),
                                QString::number(papers), other}));
        return other;
    }

    // The program started with the paper's PDF opened (an edit, saved seconds later), once that
    // save is in the library.
    QProcess* launchAndSaveAnEdit(QByteArray& log) {
        QProcess* running = launch({openLink});
        EXPECT_TRUE(waitWhileLogging(
            running, log, [&] { return openedIn(library()); }, patience))
            << log.toStdString();
        return running;
    }

    // The same edit again, handed to the running program by a later launch.
    void handOverTheEdit() {
        QProcess* later = launch({openLink});
        EXPECT_TRUE(later->waitForFinished(patience));
        EXPECT_EQ(later->exitCode(), 0) << later->readAll().toStdString();
    }

    QStringList setAside() const {
        return QDir(path("data/Lumetra"))
            .entryList({QStringLiteral("Lumetra.sqlite-wal.set-aside-*")}, QDir::Files);
    }

    // The developer tool restoring the backup into the library, started.
    QProcess* startRestore(const QString& backup, const QProcessEnvironment& env) {
        auto* devtool = new QProcess;
        processes << devtool;
        devtool->setProcessEnvironment(env);
        devtool->start(QStringLiteral(LUMETRA_DEVTOOL),
                       {QStringLiteral("restore"), library(), backup});
        EXPECT_TRUE(devtool->waitForStarted(patience));
        return devtool;
    }

    void quit(QProcess* running, QByteArray& log) {
        ::kill(pid_t(running->processId()), SIGTERM);
        ASSERT_TRUE(running->waitForFinished(patience));
        log += running->readAll();
        EXPECT_EQ(running->exitStatus(), QProcess::NormalExit) << log.toStdString();
    }
};

} // namespace

// A library renamed over the idle program's just after a save: within five seconds, with no
// further save, the new file is whole to SQLite with its own papers and every byte it came with,
// and the old log beside it is empty or gone, so nothing of it is replayed into the new file.
TEST_F(LibraryFileEndToEndTest, ALibraryRenamedOverAnIdleProgramIsWholeWithinSeconds) {
    const QString other = otherLibrary(20);
    const QByteArray otherBytes = testsupport::whatIsAt(other);
    QByteArray log;
    QProcess* running = launchAndSaveAnEdit(log);
    ASSERT_EQ(
        std::rename(QFile::encodeName(other).constData(), QFile::encodeName(library()).constData()),
        0);
    const QString wal = library() + QStringLiteral("-wal");
    const auto whole = [&] {
        return testsupport::whatIsAt(library()) == otherBytes &&
               testsupport::sqliteAnswer(library(), "PRAGMA integrity_check") == u"ok" &&
               papersIn(library()) == u"20" && QFileInfo(wal).size() == 0;
    };
    EXPECT_TRUE(waitWhileLogging(running, log, whole, 5000))
        << papersIn(library()).toStdString() << ", log of " << QFileInfo(wal).size() << " bytes\n"
        << log.toStdString();
    EXPECT_TRUE(waitWhileLogging(
        running, log, [&] { return log.contains("was replaced or removed"); }, patience))
        << log.toStdString();

    quit(running, log);
    EXPECT_EQ(testsupport::whatIsAt(library()), otherBytes);
    EXPECT_EQ(testsupport::sqliteAnswer(library(), "PRAGMA integrity_check"), QStringLiteral("ok"));
}

// A copy of the library file alone (no log, no shared memory), taken from the running program a
// few seconds after a save, holds the saved edit.
TEST_F(LibraryFileEndToEndTest, ACopyOfTheFileAloneHoldsTheEditSavedSecondsBefore) {
    QByteArray log;
    QProcess* running = launchAndSaveAnEdit(log);
    const QString saved = lastOpenedIn(library());
    ASSERT_TRUE(QDir().mkpath(path("copies")));
    const QString copy = path("copies/Lumetra.sqlite");
    EXPECT_TRUE(waitWhileLogging(
        running, log,
        [&] {
            QFile::remove(copy);
            return QFile::copy(library(), copy) && lastOpenedIn(copy) == saved;
        },
        5000))
        << lastOpenedIn(copy).toStdString() << " in the copy, " << saved.toStdString() << " saved\n"
        << log.toStdString();
    quit(running, log);
}

// A page of the PDF records damaged (a failing disk) after an edit was saved by a program then
// killed: the next launch meets the damage and tells it. Quit, and the file moved out of its folder
// as the alert advises: the moved file holds the edit, and the launch after that starts a new
// library of its own, setting aside (never deleting) whatever was left beside the path.
TEST_F(LibraryFileEndToEndTest, ADamagedLibraryMovedAwayKeepsItsEditsAndANewOneIsMade) {
    QByteArray log;
    QProcess* killed = launchAndSaveAnEdit(log);
    const QString saved = lastOpenedIn(library());
    const QString identifier = identifierOf(library());
    // At once, so the edit may still be only in the log.
    ::kill(pid_t(killed->processId()), SIGKILL);
    ASSERT_TRUE(killed->waitForFinished(patience));

    // The table's root page, as SQLite's schema names it, overwritten with noise.
    const qint64 pageSize = testsupport::sqliteAnswer(library(), "PRAGMA page_size").toLongLong();
    const qint64 root = testsupport::sqliteAnswer(
                            library(), "SELECT rootpage FROM sqlite_schema WHERE name = 'PDF'")
                            .toLongLong();
    ASSERT_GT(pageSize, 0);
    ASSERT_GT(root, 1);
    {
        QByteArray noise(pageSize, Qt::Uninitialized);
        QRandomGenerator random(7);
        for (char& byte : noise)
            byte = char(random.bounded(256));
        noise[0] = char(0x7f); // never a page type SQLite knows
        QFile file(library());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek((root - 1) * pageSize));
        ASSERT_EQ(file.write(noise), noise.size());
    }

    QProcess* damaged = launch({openLink});
    QByteArray damagedLog;
    EXPECT_TRUE(waitWhileLogging(
        damaged, damagedLog, [&] { return damagedLog.contains("malformed"); }, patience))
        << damagedLog.toStdString();
    quit(damaged, damagedLog);

    const QString moved = path("moved.sqlite");
    const QByteArray logLeft = testsupport::whatIsAt(library() + QStringLiteral("-wal"));
    ASSERT_TRUE(QFile::rename(library(), moved));
    EXPECT_EQ(lastOpenedIn(moved), saved);
    EXPECT_EQ(identifierOf(moved), identifier);

    QProcess* next = launch();
    QByteArray nextLog;
    ASSERT_TRUE(waitWhileLogging(
        next, nextLog, [&] { return nextLog.contains("Load store at"); }, patience))
        << nextLog.toStdString();
    quit(next, nextLog);
    EXPECT_EQ(papersIn(library()), QStringLiteral("0"));
    EXPECT_NE(identifierOf(library()), identifier);
    EXPECT_FALSE(identifierOf(library()).isEmpty());
    // A log left beside the path was set aside under a dated name and kept as it was.
    const QStringList setAside =
        QDir(path("data/Lumetra"))
            .entryList({QStringLiteral("Lumetra.sqlite-wal.set-aside-*")}, QDir::Files);
    if (logLeft != "(missing)") {
        ASSERT_EQ(setAside.size(), 1);
        EXPECT_EQ(testsupport::whatIsAt(path("data/Lumetra/") + setAside[0]), logLeft);
    } else {
        EXPECT_EQ(setAside, QStringList());
    }
    EXPECT_EQ(lastOpenedIn(moved), saved);
}

// Another library copied over the open one in place (the same inode, as `cp` does): told within
// seconds, with the advice to copy it again after quitting, whole to SQLite from then on, and
// neither the next edit nor the quit writes anything into it or leaves a log beside it.
TEST_F(LibraryFileEndToEndTest, ALibraryCopiedOverTheOpenOneIsToldAndLeftAsCopied) {
    const QByteArray otherBytes = testsupport::whatIsAt(otherLibrary(20));
    QByteArray log;
    QProcess* running = launchAndSaveAnEdit(log);
    const QString wal = library() + QStringLiteral("-wal");
    ASSERT_TRUE(waitWhileLogging(
        running, log, [&] { return QFileInfo(wal).size() == 0; }, patience));
    {
        QFile file(library());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(otherBytes), otherBytes.size());
    }
    QDeadlineTimer seconds(15000);
    EXPECT_TRUE(waitWhileLogging(
        running, log, [&] { return log.contains("written over by another program"); }, patience))
        << log.toStdString();
    EXPECT_FALSE(seconds.hasExpired()) << "told only after 15 s";
    EXPECT_TRUE(log.contains("may hold one page of the library's")) << log.toStdString();
    EXPECT_EQ(papersIn(library()), QStringLiteral("20"));

    handOverTheEdit();
    quit(running, log);
    EXPECT_FALSE(QFile::exists(wal));
    EXPECT_EQ(testsupport::whatIsAt(library()), otherBytes);
    EXPECT_EQ(testsupport::sqliteAnswer(library(), "PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_EQ(papersIn(library()), QStringLiteral("20"));
}

// The folder of the library cannot be looked into for two seconds (a network home timing out;
// here a link in the path that loops, so stat() answers ELOOP, not "no such file"): nothing is
// taken for a replacement, and an edit made meanwhile is saved once the path answers again.
TEST_F(LibraryFileEndToEndTest, AFolderThatCannotBeLookedIntoForAMomentIsNoReplacement) {
    const QString folder = path("data/Lumetra");
    const QString real = path("data/Lumetra-real");
    ASSERT_TRUE(QFile::rename(folder, real));
    ASSERT_TRUE(QFile::link(real, folder));
    QByteArray log;
    QProcess* running = launchAndSaveAnEdit(log);
    const QString before = lastOpenedIn(library());

    QFile::remove(path("opened"));
    handOverTheEdit();
    ASSERT_TRUE(waitWhileLogging(
        running, log, [&] { return !recordedArguments().isEmpty(); }, patience))
        << log.toStdString();
    // The edit is saved three seconds after it settles: the loop spans that moment, and the
    // watch's looks meanwhile.
    // Each link is put in place by a rename, so the folder is never missing, only unreachable.
    const auto pointFolderAt = [&](const QString& target) {
        const QString made = path("data/link");
        return QFile::link(target, made) && std::rename(QFile::encodeName(made).constData(),
                                                        QFile::encodeName(folder).constData()) == 0;
    };
    QTest::qWait(1000);
    ASSERT_TRUE(pointFolderAt(folder));
    QTest::qWait(2000);
    ASSERT_TRUE(pointFolderAt(real));

    EXPECT_TRUE(waitWhileLogging(
        running, log, [&] { return openedIn(library(), before); }, patience))
        << log.toStdString();
    quit(running, log);
    EXPECT_FALSE(log.contains("replaced")) << log.toStdString();
    EXPECT_TRUE(openedIn(library(), before)) << lastOpenedIn(library()).toStdString();
    EXPECT_EQ(testsupport::sqliteAnswer(library(), "PRAGMA integrity_check"), QStringLiteral("ok"));
}

// Another library copied over the library in place while the developer tool copies a restore's
// log into it, at 15, 45 and 75 % of that copy: told, and left as copied (but a page the tool was
// already writing as the copy landed, past its end) and whole to SQLite; the restore says it
// failed, and its log is set aside, not read with the copy.
TEST_F(LibraryFileEndToEndTest, ALibraryCopiedOverWhileARestoreIsCopiedInIsToldAndLeftAsCopied) {
    const QByteArray otherBytes = testsupport::whatIsAt(otherLibrary(30));
    const QString big = path("big.sqlite");
    const QString backup = path("big.json");
    ASSERT_TRUE(runDevtool(
        {QStringLiteral("library"), QStringLiteral("--generate"), QStringLiteral("4000"), big}));
    ASSERT_TRUE(runDevtool({QStringLiteral("backup"), big, backup}));
    const QString start = path("start.sqlite");
    ASSERT_TRUE(QFile::copy(library(), start));
    const QString folder = path("data/Lumetra");
    const QString wal = library() + QStringLiteral("-wal");
    const auto resetLibrary = [&] {
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + u'/' + name);
        return QFile::copy(start, library());
    };
    // Each write into the library slowed, as on a slow disk: a copy stretched over seconds is
    // still under way when a busy machine lets this test write over the file.
    QProcessEnvironment slowDisk = environment();
    slowDisk.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LUMETRA_SLOW_DISK_SHIM));
    slowDisk.insert(QStringLiteral("LUMETRA_SLOW_DISK_FILE"), library());
    slowDisk.insert(QStringLiteral("LUMETRA_SLOW_DISK_MICROSECONDS"), QStringLiteral("6000"));
    // The sanitizer's run-time would refuse to start behind a library loaded before it.
    slowDisk.insert(QStringLiteral("ASAN_OPTIONS"),
                    slowDisk.value(QStringLiteral("ASAN_OPTIONS")) +
                        QStringLiteral(":verify_asan_link_order=0"));
    const auto restore = [&](const QProcessEnvironment& env) {
        auto* devtool = new QProcess;
        processes << devtool;
        devtool->setProcessEnvironment(env);
        devtool->start(QStringLiteral(LUMETRA_DEVTOOL),
                       {QStringLiteral("restore"), library(), backup});
        return devtool;
    };
    // One restore untouched: the size the copy takes the library to.
    ASSERT_TRUE(resetLibrary());
    const qint64 startSize = QFileInfo(library()).size();
    QProcess* untouched = restore(environment());
    ASSERT_TRUE(untouched->waitForFinished(patience));
    ASSERT_EQ(untouched->exitCode(), 0) << untouched->readAllStandardError().toStdString();
    const qint64 endSize = QFileInfo(library()).size();
    ASSERT_GT(endSize, startSize);

    int duringTheCopy = 0;
    for (const int percent : {15, 45, 75}) {
        SCOPED_TRACE(percent);
        ASSERT_TRUE(resetLibrary());
        QProcess* devtool = restore(slowDisk);
        const qint64 at = startSize + (endSize - startSize) * percent / 100;
        // Looked at often: the copy takes a fraction of a second.
        QDeadlineTimer deadline(patience);
        while (QFileInfo(library()).size() < at && devtool->state() != QProcess::NotRunning &&
               !deadline.hasExpired())
            QThread::usleep(200);
        ASSERT_NE(devtool->state(), QProcess::NotRunning) << "ended before the moment";
        // The log is emptied at the end of the copy.
        if (QFileInfo(wal).size() > 0) ++duringTheCopy;
        {
            QFile file(library());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(otherBytes), otherBytes.size());
        }
        ASSERT_TRUE(devtool->waitForFinished(patience));
        const QString said = QString::fromLocal8Bit(devtool->readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("written over by another program")))
            << said.toStdString();
        EXPECT_NE(devtool->exitCode(), 0);
        EXPECT_TRUE(testsupport::holdsTheCopy(testsupport::whatIsAt(library()), otherBytes))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("copy the file there again")))
            << said.toStdString();
        EXPECT_FALSE(QFile::exists(wal));
        EXPECT_EQ(testsupport::sqliteAnswer(library(), "PRAGMA integrity_check"),
                  QStringLiteral("ok"));
        EXPECT_EQ(papersIn(library()), QStringLiteral("30"));
    }
    EXPECT_GT(duringTheCopy, 0);
}

// Another library renamed over the path at the launch, once the program holds the lock on the
// library there, while a log of that library's last save is still beside it (a program killed
// after the save): whichever file the program then opens, nothing of the old library or its log is
// written into the new one, and the saved edit is kept, in the old library moved aside first or
// in its log set aside.
TEST_F(LibraryFileEndToEndTest, ALibraryRenamedInAtTheLaunchGetsNothingOfTheOldOne) {
    const QString other = otherLibrary(20);
    const QString otherIdentifier = identifierOf(other);
    {
        // The edit as a save of the program leaves it: with the metadata page, in the log alone.
        const QByteArray before = testsupport::whatIsAt(library());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(library()).constData(), &db), SQLITE_OK);
        sqlite3_wal_autocheckpoint(db, 0);
        ASSERT_EQ(sqlite3_exec(db,
                               "UPDATE Supplementary SET lastOpened = 1000 WHERE doi = "
                               "'10.1016/S0140-1'; INSERT OR REPLACE INTO Z_METADATA (name, "
                               "value) VALUES ('nextKey.Paper', 100000)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        const QByteArray log = testsupport::whatIsAt(library() + QStringLiteral("-wal"));
        sqlite3_close(db);
        QFile file(library());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(before), before.size());
        QFile wal(library() + QStringLiteral("-wal"));
        ASSERT_TRUE(wal.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(wal.write(log), log.size());
        QFile::remove(library() + QStringLiteral("-shm"));
    }
    const QString moved = path("moved.sqlite");
    QProcess* running = launch();
    QByteArray log;
    ASSERT_TRUE(waitWhileLogging(
        running, log, [&] { return isLocked(library()); }, patience))
        << log.toStdString();
    ASSERT_EQ(
        std::rename(QFile::encodeName(library()).constData(), QFile::encodeName(moved).constData()),
        0);
    ASSERT_EQ(
        std::rename(QFile::encodeName(other).constData(), QFile::encodeName(library()).constData()),
        0);
    ASSERT_TRUE(waitWhileLogging(
        running, log, [&] { return log.contains("Load store at"); }, patience))
        << log.toStdString();
    quit(running, log);
    EXPECT_EQ(testsupport::sqliteAnswer(library(), "PRAGMA integrity_check"), QStringLiteral("ok"));
    EXPECT_EQ(papersIn(library()), QStringLiteral("20"));
    EXPECT_EQ(identifierOf(library()), otherIdentifier);
    EXPECT_FALSE(openedIn(library()));
    const QStringList setAside =
        QDir(path("data/Lumetra"))
            .entryList({QStringLiteral("Lumetra.sqlite-wal.set-aside-*")}, QDir::Files);
    EXPECT_TRUE(openedIn(moved) || setAside.size() == 1)
        << setAside.join(u' ').toStdString() << "\n"
        << log.toStdString();
}

// The developer tool killed (kill -9) while it copies the log of a restore into the library file,
// at moments from its first pages to its last: the next opening, read-only (plain SQLite) or
// read-write, holds the whole restore, with no log set aside and nothing told.
TEST_F(LibraryFileEndToEndTest, AKillWhileTheLogIsCopiedIntoTheFileLosesNothing) {
    constexpr int restored = 10000;
    const QString backup = path("backup.json");
    ASSERT_TRUE(runDevtool({QStringLiteral("backup"), otherLibrary(restored), backup}));
    const QString start = path("start.sqlite");
    ASSERT_TRUE(QFile::copy(library(), start));
    const qint64 startSize = sizeOf(start);
    const int whole = papersIn(start).toInt() + restored;
    const auto restoreFromTheStart = [&] {
        for (const char* leftover : {"", "-wal", "-shm"})
            QFile::remove(library() + QLatin1String(leftover));
        EXPECT_TRUE(QFile::copy(start, library()));
        return startRestore(backup, environment());
    };
    // One restore left alone: the size the copy brings the file to.
    QProcess* untouched = restoreFromTheStart();
    ASSERT_TRUE(untouched->waitForFinished(patience));
    ASSERT_EQ(untouched->exitCode(), 0) << untouched->readAllStandardError().toStdString();
    const qint64 fullSize = sizeOf(library());
    ASSERT_GT(fullSize, 2 * startSize);

    int inside = 0;
    for (const int percent : {1, 10, 20, 30, 40, 50, 60, 70, 80, 90}) {
        SCOPED_TRACE(percent);
        QProcess* devtool = restoreFromTheStart();
        // Only the copy makes the file grow (a save writes the log). Looked at without a pause:
        // the copy takes a fraction of a second.
        const qint64 mark = startSize + (fullSize - startSize) * percent / 100;
        const QDeadlineTimer deadline(patience);
        qint64 size = startSize;
        while ((size = sizeOf(library())) < mark && !deadline.hasExpired()) {
        }
        ASSERT_EQ(::kill(pid_t(devtool->processId()), SIGKILL), 0);
        ASSERT_TRUE(devtool->waitForFinished(patience));
        const qint64 copied = (size - startSize) * 100 / (fullSize - startSize);
        std::cout << "killed at " << copied << " % of the copy\n";
        if (size < fullSize) ++inside;

        EXPECT_EQ(papersIn(library()), QString::number(whole));
        const Opened opened = openTheLibrary(library());
        EXPECT_EQ(opened.papers, whole);
        EXPECT_EQ(opened.told, QStringList());
        EXPECT_EQ(setAside(), QStringList());
        EXPECT_EQ(testsupport::sqliteAnswer(library(), "PRAGMA integrity_check"),
                  QStringLiteral("ok"));
    }
    EXPECT_GE(inside, 3) << "too few kills landed while the file was still growing";
}

// A disk that holds the restore's log but has no room for the library file to grow (a shim
// refuses the file's growth): the developer tool says the restore is done (the log holds it),
// tells the full disk once and ends, leaving the log; once there is room, the next opening holds
// the whole restore, with no log set aside.
TEST_F(LibraryFileEndToEndTest, AFullDiskWhileTheLogIsCopiedKeepsTheLogForTheNextOpening) {
    constexpr int restored = 2000;
    const QString backup = path("backup.json");
    ASSERT_TRUE(runDevtool({QStringLiteral("backup"), otherLibrary(restored), backup}));
    const int whole = papersIn(library()).toInt() + restored;
    const QString full = path("disk-full");
    ASSERT_TRUE(QFile(full).open(QIODevice::WriteOnly));
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LUMETRA_FULL_DISK_SHIM));
    env.insert(QStringLiteral("LUMETRA_FULL_DISK_UNDER"), QFileInfo(library()).canonicalFilePath());
    env.insert(QStringLiteral("LUMETRA_FULL_DISK_WHILE"), full);
    // The sanitizer's run-time would refuse to start behind a library loaded before it.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                   QStringLiteral(":verify_asan_link_order=0"));

    QProcess* devtool = startRestore(backup, env);
    ASSERT_TRUE(devtool->waitForFinished(patience));
    const QByteArray said = devtool->readAllStandardOutput();
    const QByteArray told = devtool->readAllStandardError();
    EXPECT_EQ(devtool->exitCode(), 0) << told.toStdString();
    EXPECT_TRUE(said.contains(QByteArray::number(restored) + " added")) << said.toStdString();
    EXPECT_EQ(told.count("is full"), 1) << told.toStdString();
    EXPECT_GT(sizeOf(library() + QStringLiteral("-wal")), 0);
    EXPECT_EQ(papersIn(library()), QString::number(whole));

    ASSERT_TRUE(QFile::remove(full));
    const Opened opened = openTheLibrary(library());
    EXPECT_EQ(opened.papers, whole);
    EXPECT_EQ(opened.told, QStringList());
    EXPECT_EQ(setAside(), QStringList());
    EXPECT_LE(sizeOf(library() + QStringLiteral("-wal")), 0);
    EXPECT_EQ(testsupport::sqliteAnswer(library(), "PRAGMA integrity_check"), QStringLiteral("ok"));
}

// A log another program (the sqlite3 shell) wrote for a copy of the library, put beside the
// library: the program sets it aside, keeps it byte for byte, says so, and opens the library as
// it was saved.
TEST_F(LibraryFileEndToEndTest, AnotherProgramsLogBesideTheLibraryIsSetAsideAndTold) {
    const QString papers = papersIn(library());
    const QString copy = path("copy.sqlite");
    ASSERT_TRUE(QFile::copy(library(), copy));
    QByteArray foreignLog;
    {
        sqlite3* reader = nullptr; // its snapshot keeps the shell's edit in the copy's log
        sqlite3* shell = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(copy).constData(), &reader), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(reader, "PRAGMA journal_mode=WAL; BEGIN; SELECT COUNT(*) FROM Paper",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_open(QFile::encodeName(copy).constData(), &shell), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(shell, "UPDATE Paper SET title = 'edited in a copy'", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        foreignLog = testsupport::whatIsAt(copy + QStringLiteral("-wal"));
        sqlite3_close(shell);
        sqlite3_close(reader);
    }
    ASSERT_GT(foreignLog.size(), 32);
    {
        QFile log(library() + QStringLiteral("-wal"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        ASSERT_EQ(log.write(foreignLog), foreignLog.size());
    }

    QByteArray log;
    QProcess* running = launch();
    EXPECT_TRUE(waitWhileLogging(
        running, log, [&] { return log.contains("was not that file's own"); }, patience))
        << log.toStdString();
    quit(running, log);
    const QStringList aside = setAside();
    ASSERT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();
    EXPECT_EQ(testsupport::whatIsAt(path("data/Lumetra/") + aside[0]), foreignLog);
    EXPECT_EQ(papersIn(library()), papers);
    EXPECT_EQ(testsupport::sqliteAnswer(
                  library(), "SELECT COUNT(*) FROM Paper WHERE title = 'edited in a copy'"),
              QStringLiteral("0"));
    EXPECT_EQ(testsupport::sqliteAnswer(library(), "PRAGMA integrity_check"), QStringLiteral("ok"));
}

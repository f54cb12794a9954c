#include "LibraryFileFixtures.h"
#include "VirtualDisplay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

// File › Restore Library… in the real program on a display of the test's own, pressed with real
// keys, while the library's file is renamed over or its disk fills.

namespace {

using testsupport::changedRows;
using testsupport::libraryRows;

constexpr int patience = 300000; // a sanitised build restoring thousands of papers on a busy machine

// The real program in a home of its own, on a display of its own.
class RestoreInTheWindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(home.isValid());
        for (const char* folder : {"data/Lumetra", "config", "cache", "runtime"})
            QDir().mkpath(at(folder));
        QFile::setPermissions(at("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
        ASSERT_FALSE(screen.name().isEmpty()) << "Xvfb did not start";
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(patience);
        }
    }

    QString at(const char* relative) const {
        return home.path() + u'/' + QString::fromUtf8(relative);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), at("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), at("config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), at("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), at("runtime"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), screen.name());
        // The program runs as itself, not as a test run.
        env.remove(QStringLiteral("XCTestConfigurationFilePath"));
        env.remove(QStringLiteral("LUMETRA_TEST_HOME"));
        return env;
    }

    bool devtool(const QStringList& arguments) {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral(LUMETRA_DEVTOOL), arguments);
        const bool finished = tool.waitForFinished(patience);
        EXPECT_TRUE(finished && tool.exitCode() == 0)
            << tool.readAllStandardError().toStdString();
        return finished && tool.exitCode() == 0;
    }

    // A library of that many generated papers at the name in the home.
    bool generated(int papers, const char* name) {
        return devtool({QStringLiteral("library"), QStringLiteral("--generate"),
                        QString::number(papers), at(name)});
    }

    // A backup of that many generated papers, none of which the library holds.
    bool generatedBackup(int papers, const char* name) {
        return generated(papers, "backed-up.sqlite") &&
               devtool({QStringLiteral("backup"), at("backed-up.sqlite"), at(name)});
    }

    // The program, with its library window shown.
    bool launch(const QProcessEnvironment& env) {
        log.clear();
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(LUMETRA_APP));
        return program.waitForStarted(patience) && watchUntil([&] {
                   return screen.windowOf(program.processId()).has_value();
               });
    }

    // The backup's restore asked through the program's window; under way when this returns true.
    bool restore(const char* backup) {
        const bool asked = restoreFrom(screen, program.processId(), at(backup));
        log += program.readAll();
        return asked;
    }

    // Reads what the program prints until the condition holds; false when it did not in time or
    // the program ended.
    bool watchUntil(const std::function<bool()>& condition, int milliseconds = patience) {
        const QDeadlineTimer deadline(milliseconds);
        while (!condition()) {
            if (deadline.hasExpired() || program.state() == QProcess::NotRunning) return false;
            readLog(5);
        }
        return true;
    }

    // What the program printed since, waiting that long for more.
    void readLog(int milliseconds = 0) {
        program.waitForReadyRead(milliseconds);
        log += program.readAll();
    }

    bool restoreEnded() const {
        return log.contains("Restore complete: ") || log.contains("Restore failed: ");
    }

    // The line the restore's failure was logged with, its alert's words; empty when it did not
    // fail.
    QByteArray failure() const {
        const qsizetype start = log.indexOf("Restore failed: ");
        return start < 0 ? QByteArray() : log.mid(start, log.indexOf('\n', start) - start);
    }

    // Quits as the desktop's session end does, and expects a clean end.
    void quit() {
        ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
        ASSERT_TRUE(program.waitForFinished(patience)) << "still running";
        log += program.readAll();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << log.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << log.toStdString();
    }

    QTemporaryDir home;
    VirtualDisplay screen;
    QProcess program;
    QByteArray log;
};

// The course of a restore as the program shows it: begun, its save begun (the papers all
// inserted), the save writing its log, and ended.
enum class Mark { Begun, Saving, Writing, Ended };

} // namespace

// Another library renamed over the program's while it restores a backup (a sync tool, a copy put
// back), at ten moments from the start of the restore to the last of its save: the file put in
// place is never written (byte for byte as it was and whole to SQLite right after the quit), and
// a restore the rename cut short is refused with the replaced-file alert, never "complete".
TEST_F(RestoreInTheWindowTest, ALibraryRenamedOverAtAnyMomentOfTheRestoreIsNeverWritten) {
    ASSERT_TRUE(generated(5, "start.sqlite"));
    ASSERT_TRUE(generated(20, "replacement.sqlite"));
    ASSERT_TRUE(generatedBackup(2000, "backup.json"));
    const QByteArray replacement = testsupport::whatIsAt(at("replacement.sqlite"));
    const QString library = at("data/Lumetra/Lumetra.sqlite");
    const QString wal = library + QStringLiteral("-wal");

    // Watched by the log and by the size of SQLite's log, empty until the restore writes its
    // papers (a backup this small, all in its save).
    bool saving = false;
    const auto reached = [&](Mark mark) {
        if (restoreEnded()) return true;
        saving = saving || log.contains("Creating supplementary object via insert: ");
        switch (mark) {
        case Mark::Begun: return true;
        case Mark::Saving: return saving;
        case Mark::Writing: return saving && QFileInfo(wal).size() > 0;
        case Mark::Ended: return false;
        }
        return false;
    };
    const auto begin = [&] {
        saving = false;
        for (const char* leftover : {"", "-wal", "-shm"})
            QFile::remove(library + QLatin1String(leftover));
        return QFile::copy(at("start.sqlite"), library) && launch(environment()) &&
               restore("backup.json");
    };

    // One restore untouched, to time the moments by.
    qint64 lasted[4] = {};
    {
        ASSERT_TRUE(begin()) << log.toStdString();
        QElapsedTimer clock;
        clock.start();
        for (const Mark mark : {Mark::Saving, Mark::Writing, Mark::Ended}) {
            ASSERT_TRUE(watchUntil([&] { return reached(mark); }))
                << log.toStdString();
            lasted[int(mark)] = clock.elapsed();
        }
        ASSERT_TRUE(log.contains("Restore complete: ")) << log.toStdString();
        quit();
        std::cout << "save began " << lasted[1] << " ms in, wrote from " << lasted[2]
                  << " ms, ended at " << lasted[3] << " ms\n";
    }

    // A moment: the mark, then a part of the time to the next one.
    const struct Moment {
        Mark mark;
        double part;
    } moments[] = {
        {Mark::Begun, 0},    {Mark::Begun, 0.25},   {Mark::Begun, 0.5},   {Mark::Begun, 0.75},
        {Mark::Saving, 0},   {Mark::Saving, 0.5},   {Mark::Writing, 0},   {Mark::Writing, 0.5},
        {Mark::Writing, 0.9}, {Mark::Ended, 0},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(testing::Message() << "mark " << int(moment.mark) << ", then " << moment.part);
        QFile::remove(at("other.sqlite"));
        ASSERT_TRUE(QFile::copy(at("replacement.sqlite"), at("other.sqlite")));
        ASSERT_TRUE(begin()) << log.toStdString();
        ASSERT_TRUE(watchUntil([&] { return reached(moment.mark); })) << log.toStdString();
        if (moment.mark != Mark::Ended) {
            const qint64 span = lasted[int(moment.mark) + 1] - lasted[int(moment.mark)];
            QTest::qSleep(int(double(span) * moment.part));
        }
        readLog();
        const bool beforeTheSave = !reached(Mark::Saving);
        const bool cutShort = !restoreEnded();
        ASSERT_EQ(std::rename(QFile::encodeName(at("other.sqlite")).constData(),
                              QFile::encodeName(library).constData()),
                  0);
        ASSERT_TRUE(watchUntil([&] { return restoreEnded(); })) << log.toStdString();
        const QByteArray failed = failure();
        std::cout << "renamed over " << (cutShort ? "during" : "after") << " the restore: "
                  << (failed.isEmpty() ? "complete" : "refused") << '\n';
        if (!failed.isEmpty()) {
            EXPECT_TRUE(failed.contains("was replaced or removed")) << failed.toStdString();
        }
        // Renamed over before the save began, the restore cannot have been saved.
        if (beforeTheSave) {
            EXPECT_FALSE(failed.isEmpty()) << log.toStdString();
        }
        quit();
        EXPECT_EQ(testsupport::whatIsAt(library), replacement) << log.toStdString();
        EXPECT_EQ(testsupport::sqliteAnswer(library, "PRAGMA integrity_check"),
                  QStringLiteral("ok"));
        EXPECT_EQ(testsupport::sqliteAnswer(library, "SELECT COUNT(*) FROM Paper"),
                  QStringLiteral("20"));
    }
}

// A termination signal (the session's end) at eight moments of a restore, from the read of its
// file to the last of its save: the program ends soon, and a restore it cut short left nothing
// in the library, its next keys included. The time each end took is printed; the test's bound
// only catches a quit that waits for the restore's end on a loaded machine.
TEST_F(RestoreInTheWindowTest, ATerminationSignalAtAnyMomentEndsTheRestoreSoonWithNothingAdded) {
    ASSERT_TRUE(generated(5, "start.sqlite"));
    ASSERT_TRUE(generatedBackup(10000, "backup.json"));
    const QString library = at("data/Lumetra/Lumetra.sqlite");
    const QString wal = library + QStringLiteral("-wal");
    const auto nextKeys = [&] {
        return testsupport::sqliteAnswer(library, "SELECT group_concat(name || '=' || value) "
                                                  "FROM Z_METADATA WHERE name LIKE 'nextKey.%'");
    };
    const auto begin = [&] {
        for (const char* leftover : {"", "-wal", "-shm"})
            QFile::remove(library + QLatin1String(leftover));
        return QFile::copy(at("start.sqlite"), library) && launch(environment()) &&
               restore("backup.json");
    };
    ASSERT_TRUE(QFile::copy(at("start.sqlite"), library));
    const QStringList before = libraryRows(library);
    const QString keysBefore = nextKeys();
    ASSERT_TRUE(keysBefore.contains(QStringLiteral("nextKey.Paper="))) << keysBefore.toStdString();

    // The papers are all inserted once the inserts' tally is logged; the save writes from then.
    const auto saving = [&] { return log.contains("Creating supplementary object via insert: "); };
    // One restore untouched, to time the moments by: from the menu to its save, and to its end.
    qint64 inserted = 0;
    qint64 ended = 0;
    {
        ASSERT_TRUE(begin()) << log.toStdString();
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(watchUntil([&] { return restoreEnded() || saving(); })) << log.toStdString();
        inserted = clock.elapsed();
        ASSERT_TRUE(watchUntil([&] { return restoreEnded(); })) << log.toStdString();
        ended = clock.elapsed();
        ASSERT_TRUE(log.contains("Restore complete: ")) << log.toStdString();
        quit();
    }
    std::cout << "papers inserted " << inserted << " ms in, restore ended at " << ended << " ms\n";

    for (const double part : {0.0, 0.1, 0.3, 0.5, 0.7, 0.9, 0.95, 0.99}) {
        SCOPED_TRACE(testing::Message() << "at " << part << " of the restore");
        ASSERT_TRUE(begin()) << log.toStdString();
        QTest::qSleep(int(double(ended) * part));
        readLog();
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
        ASSERT_TRUE(program.waitForFinished(patience)) << "still running";
        const qint64 took = clock.elapsed();
        log += program.readAll();
        const bool complete = log.contains("Restore complete: ");
        std::cout << "terminated at " << part << " of the restore ("
                  << (complete   ? "complete"
                      : saving() ? "saving"
                                 : "inserting")
                  << "): ended in " << took << " ms\n";
        EXPECT_LT(took, 20000) << log.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << log.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << log.toStdString();
        EXPECT_EQ(testsupport::sqliteAnswer(library, "PRAGMA integrity_check"),
                  QStringLiteral("ok"));
        if (complete) {
            EXPECT_EQ(testsupport::sqliteAnswer(library, "SELECT COUNT(*) FROM Paper"),
                      QStringLiteral("10005"));
        } else {
            EXPECT_EQ(changedRows(before, libraryRows(library)), QStringList());
            EXPECT_EQ(nextKeys(), keysBefore);
        }
    }
}

// The disk of the library fills during a restore, before its save or while the save writes: the
// alert says the disk is full, the program goes on, and once there is room again it quits
// saving what it holds, with the library whole and as it was.
TEST_F(RestoreInTheWindowTest, AFullDiskDuringARestoreIsToldAsSuchAndLosesNothing) {
    ASSERT_TRUE(generatedBackup(2000, "backup.json"));
    ASSERT_TRUE(generated(5, "start.sqlite"));
    const QString library = at("data/Lumetra/Lumetra.sqlite");
    const QString full = at("disk-full");
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LUMETRA_FULL_DISK_SHIM));
    env.insert(QStringLiteral("LUMETRA_FULL_DISK_UNDER"),
               QFileInfo(at("data/Lumetra")).canonicalFilePath());
    env.insert(QStringLiteral("LUMETRA_FULL_DISK_WHILE"), full);
    // The sanitizer's run-time would refuse to start behind a library loaded before it.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) +
                   QStringLiteral(":verify_asan_link_order=0"));

    const struct {
        const char* name;
        const char* fullOnce; // what the program printed when the disk fills; nothing: at once
    } cases[] = {
        {"full from the restore's start", ""},
        {"filling while the save writes", "Creating supplementary object via insert: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* leftover : {"", "-wal", "-shm"})
            QFile::remove(library + QLatin1String(leftover));
        ASSERT_TRUE(QFile::copy(at("start.sqlite"), library));
        const QStringList before = libraryRows(library);
        ASSERT_GT(before.size(), 5);

        ASSERT_TRUE(launch(env)) << log.toStdString();
        if (!*c.fullOnce) QFile(full).open(QIODevice::WriteOnly);
        ASSERT_TRUE(restore("backup.json")) << log.toStdString();
        if (*c.fullOnce) {
            ASSERT_TRUE(watchUntil([&] {
                return restoreEnded() || (log.contains(c.fullOnce) &&
                                          QFileInfo(library + QStringLiteral("-wal")).size() > 0);
            })) << log.toStdString();
            QFile(full).open(QIODevice::WriteOnly);
        }
        ASSERT_TRUE(watchUntil([&] { return restoreEnded(); })) << log.toStdString();
        EXPECT_TRUE(failure().contains("the disk is full")) << log.toStdString();
        // Told as the disk's state, not as a fault of one of the library's records.
        EXPECT_FALSE(failure().contains("Supplementary")) << log.toStdString();
        EXPECT_FALSE(log.contains("Another program changed")) << log.toStdString();
        // Still there a while after, the alert up.
        QTest::qWait(2000);
        EXPECT_EQ(program.state(), QProcess::Running) << log.toStdString();

        QFile::remove(full);
        quit();
        EXPECT_FALSE(log.contains("Unsaved changes lost")) << log.toStdString();
        EXPECT_EQ(testsupport::sqliteAnswer(library, "PRAGMA integrity_check"),
                  QStringLiteral("ok"));
        EXPECT_EQ(changedRows(before, libraryRows(library)), QStringList());
    }
}

// The program killed (kill -9) while it copies the log of a restore into the library file, at ten
// moments from the first pages to the last: each next launch opens the whole restore, sets no log
// aside and tells nothing. The library's disk is a slow one (a shim waits before each write into
// the file), so that the copy of a backup small enough to be restored many times lasts long
// enough to be cut where the test means to. The moments are run as two tests, every 20 % of the
// copy from 5 % and from 15 %, which gtest's shards run apart.
class RestoreInTheWindowKillTest : public RestoreInTheWindowTest,
                                   public testing::WithParamInterface<int> {};

TEST_P(RestoreInTheWindowKillTest, AKillWhileTheLogIsCopiedIntoTheFileLosesNothing) {
    constexpr int restored = 1000;
    ASSERT_TRUE(generatedBackup(restored, "backup.json"));
    ASSERT_TRUE(generated(5, "start.sqlite"));
    const QString library = at("data/Lumetra/Lumetra.sqlite");
    const qint64 startSize = QFileInfo(at("start.sqlite")).size();
    QProcessEnvironment slowDisk = environment();
    slowDisk.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LUMETRA_SLOW_DISK_SHIM));
    slowDisk.insert(QStringLiteral("LUMETRA_SLOW_DISK_FILE"), library);
    slowDisk.insert(QStringLiteral("LUMETRA_SLOW_DISK_MICROSECONDS"), QStringLiteral("6000"));
    // The sanitizer's run-time would refuse to start behind a library loaded before it.
    slowDisk.insert(QStringLiteral("ASAN_OPTIONS"),
                    slowDisk.value(QStringLiteral("ASAN_OPTIONS")) +
                        QStringLiteral(":verify_asan_link_order=0"));
    const auto restoreFromTheStart = [&] {
        for (const char* leftover : {"", "-wal", "-shm"})
            QFile::remove(library + QLatin1String(leftover));
        return QFile::copy(at("start.sqlite"), library) && launch(slowDisk) &&
               restore("backup.json");
    };
    // Only the copy makes the file grow (a save writes the log). Looked at without a pause but
    // to read what the program prints, which it would otherwise wait to write.
    const auto growsTo = [&](qint64 size) {
        const QDeadlineTimer deadline(patience);
        qint64 now = startSize;
        while ((now = QFileInfo(library).size()) < size && !deadline.hasExpired() &&
               program.state() == QProcess::Running)
            readLog();
        return now;
    };
    // One restore left alone: the size the copy brings the file to, and how long it lasts.
    ASSERT_TRUE(restoreFromTheStart()) << log.toStdString();
    growsTo(startSize + 1);
    QElapsedTimer copying;
    copying.start();
    qint64 seen = startSize;
    qint64 grewLast = 0;
    ASSERT_TRUE(watchUntil([&] {
        if (const qint64 now = QFileInfo(library).size(); now != seen) {
            seen = now;
            grewLast = copying.elapsed();
        }
        return restoreEnded() && copying.elapsed() > grewLast + 2000;
    })) << log.toStdString();
    quit();
    const qint64 fullSize = QFileInfo(library).size();
    ASSERT_GT(fullSize, 2 * startSize);
    std::cout << "the copy into the file lasted " << grewLast << " ms\n";

    int inside = 0;
    for (int percent = GetParam(); percent < 100; percent += 20) {
        SCOPED_TRACE(percent);
        ASSERT_TRUE(restoreFromTheStart()) << log.toStdString();
        const qint64 size = growsTo(startSize + (fullSize - startSize) * percent / 100);
        ASSERT_EQ(::kill(pid_t(program.processId()), SIGKILL), 0);
        ASSERT_TRUE(program.waitForFinished(patience));
        std::cout << "killed at " << (size - startSize) * 100 / (fullSize - startSize)
                  << " % of the copy\n";
        if (size < fullSize) ++inside;

        ASSERT_TRUE(launch(environment())) << log.toStdString();
        quit();
        EXPECT_FALSE(log.contains("was not that file's own")) << log.toStdString();
        EXPECT_FALSE(log.contains("damaged")) << log.toStdString();
        EXPECT_EQ(
            QDir(at("data/Lumetra")).entryList({QStringLiteral("*.set-aside-*")}, QDir::Files),
            QStringList());
        EXPECT_EQ(testsupport::sqliteAnswer(library, "SELECT COUNT(*) FROM Paper"),
                  QString::number(restored + 5));
        EXPECT_EQ(testsupport::sqliteAnswer(library, "PRAGMA integrity_check"),
                  QStringLiteral("ok"));
    }
    std::cout << inside << " of 5 kills landed while the file was still growing\n";
    EXPECT_GE(inside, 4);
}

INSTANTIATE_TEST_SUITE_P(EveryTwentyPercent, RestoreInTheWindowKillTest, testing::Values(5, 15),
                         [](const testing::TestParamInfo<int>& moment) {
                             return "From" + std::to_string(moment.param) + "Percent";
                         });

// The library's file cannot grow (a shim refuses it, as a disk that held the restore's log and has
// no room left) while the log of a restore is copied into it: the restore is complete (its log
// holds it), the full disk is told once, and Ctrl+Q still ends the program at once, leaving the
// log. Once there is room, the next launch opens the whole restore and sets nothing aside.
TEST_F(RestoreInTheWindowTest, AFullDiskWhileTheLogIsCopiedIsToldOnceAndCtrlQStillQuits) {
    ASSERT_TRUE(generatedBackup(2000, "backup.json"));
    ASSERT_TRUE(generated(5, "start.sqlite"));
    const QString library = at("data/Lumetra/Lumetra.sqlite");
    ASSERT_TRUE(QFile::copy(at("start.sqlite"), library));
    const QString full = at("disk-full");
    ASSERT_TRUE(QFile(full).open(QIODevice::WriteOnly));
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LUMETRA_FULL_DISK_SHIM));
    env.insert(QStringLiteral("LUMETRA_FULL_DISK_UNDER"), QFileInfo(library).canonicalFilePath());
    env.insert(QStringLiteral("LUMETRA_FULL_DISK_WHILE"), full);
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                   QStringLiteral(":verify_asan_link_order=0"));

    ASSERT_TRUE(launch(env)) << log.toStdString();
    ASSERT_TRUE(restore("backup.json")) << log.toStdString();
    ASSERT_TRUE(watchUntil([&] { return restoreEnded(); })) << log.toStdString();
    EXPECT_TRUE(failure().isEmpty()) << log.toStdString();
    ASSERT_TRUE(watchUntil([&] { return log.contains("is full"); })) << log.toStdString();

    // The alerts up (the restore's, the full disk's) closed first, as a user would: a modal one
    // keeps the keys from the library window. Closed until the library window has been alone for
    // two seconds, so none comes up after.
    QElapsedTimer alone;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<QByteArray> windows = screen.xdotool(
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(program.processId())});
            const QList<QByteArray> shown =
                windows ? windows->trimmed().split('\n') : QList<QByteArray>();
            if (shown.size() <= 1) {
                if (!alone.isValid()) alone.start();
                return alone.elapsed() >= 2000;
            }
            alone.invalidate();
            for (const QByteArray& window : shown)
                if (screen.focus(window))
                    screen.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            return false;
        },
        patience));
    QElapsedTimer quitting;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return screen.focusWindowOf(program.processId()) &&
                   screen.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
        },
        patience));
    quitting.start();
    // Timed to the library's close, the program's last step: the exit after it is the sanitizer's
    // leak scan, which a busy machine stretches past any bound.
    const qsizetype quitAt = log.size();
    const auto closed = [&] { return log.indexOf("Closed the store at", quitAt) >= 0; };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            log += program.readAll();
            return closed() || program.state() == QProcess::NotRunning;
        },
        patience))
        << "still running";
    const qint64 took = quitting.elapsed();
    ASSERT_TRUE(program.waitForFinished(patience)) << "still running";
    log += program.readAll();
    std::cout << "closed the library " << took << " ms after Ctrl+Q\n";
    EXPECT_TRUE(closed()) << log.toStdString();
    EXPECT_LT(took, 10000) << log.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << log.toStdString();
    EXPECT_EQ(log.count("is full"), 1) << log.toStdString();
    EXPECT_GT(QFileInfo(library + QStringLiteral("-wal")).size(), 0);

    ASSERT_TRUE(QFile::remove(full));
    ASSERT_TRUE(launch(environment())) << log.toStdString();
    quit();
    EXPECT_FALSE(log.contains("was not that file's own")) << log.toStdString();
    EXPECT_EQ(QDir(at("data/Lumetra")).entryList({QStringLiteral("*.set-aside-*")}, QDir::Files),
              QStringList());
    EXPECT_EQ(testsupport::sqliteAnswer(library, "SELECT COUNT(*) FROM Paper"),
              QStringLiteral("2005"));
    EXPECT_EQ(testsupport::sqliteAnswer(library, "PRAGMA integrity_check"), QStringLiteral("ok"));
}

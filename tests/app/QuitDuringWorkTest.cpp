// Quitting while the real program works under a progress window (an undo, a restore), while every
// save fails, and leaving the program while it saves a large change: on a display of the test's
// own, with real keys. Each end's time is printed; the tests' bounds only catch a quit that waits
// for the work, or for its saves, on a loaded machine.
#include "LibraryFileFixtures.h"
#include "RunningProgram.h"
#include "VirtualDisplay.h"

#include "app/shell/SingleInstance.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>

namespace {

using testsupport::sqliteAnswer;

// A backup this large takes its undo seconds in a sanitised build: the quit lands during it.
constexpr int restored = 10000;

class QuitDuringWorkTest : public RunningProgramTest {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        RunningProgramTest::SetUp();
        ASSERT_FALSE(screen.name().isEmpty()) << "Xvfb did not start";
        display = screen.name();
        QFile::remove(path("start.sqlite"));
        ASSERT_TRUE(QFile::copy(library(), path("start.sqlite")));
    }

    QString library() const { return path("data/Lumetra/Lumetra.sqlite"); }

    // The library as the home began with it, its papers counted.
    qint64 startOver() {
        for (const char* leftover : {"", "-wal", "-shm"})
            QFile::remove(library() + QLatin1String(leftover));
        EXPECT_TRUE(QFile::copy(path("start.sqlite"), library()));
        return papersOnDisk();
    }
    qint64 papersOnDisk() const {
        return sqliteAnswer(library(), "SELECT COUNT(*) FROM Paper").toLongLong();
    }

    // A backup of that many generated papers, none of which the library holds.
    bool generatedBackup(int papers) {
        QFile::remove(path("other.sqlite"));
        return runDevtool({QStringLiteral("library"), QStringLiteral("--generate"),
                           QString::number(papers), path("other.sqlite")}) &&
               runDevtool({QStringLiteral("backup"), path("other.sqlite"), path("backup.json")});
    }

    // The windows the program shows now, by title (whole) or all of them.
    QStringList windows(QProcess* running, const QString& title = QString()) const {
        QStringList arguments{QStringLiteral("search"), QStringLiteral("--all"),
                              QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                              QString::number(running->processId())};
        if (!title.isEmpty()) arguments << QStringLiteral("--name") << u'^' + title + u'$';
        const std::optional<QByteArray> found = screen.xdotool(arguments);
        return found ? QString::fromLatin1(found->trimmed()).split(u'\n', Qt::SkipEmptyParts)
                     : QStringList();
    }

    // The key pressed in the window once it is on screen and has the keyboard.
    bool press(QProcess* running, const QString& title, const QString& key) const {
        return QTest::qWaitFor(
            [&] {
                const QString window = windows(running, title).value(0);
                return !window.isEmpty() &&
                       screen.xdotool(
                           {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}) &&
                       screen.xdotool({QStringLiteral("key"), key});
            },
            patience);
    }

    // The program with the backup restored through its window, the alert that says so answered.
    QProcess* restoredProgram(QByteArray& log) {
        QProcess* running = launch();
        if (!restoreFrom(screen, running->processId(), path("backup.json"))) return nullptr;
        if (!waitForLog(running, log, "Restore complete")) return nullptr;
        // The alert that says so shows after the log line; its Return key is pressed until it
        // has gone.
        const QString first = windows(running, QStringLiteral("Lumetra")).value(0);
        const auto alert = [&] {
            QStringList shown = windows(running);
            shown.removeAll(first);
            return shown.value(0);
        };
        const bool answered =
            QTest::qWaitFor([&] { return !alert().isEmpty(); }, patience) &&
            QTest::qWaitFor(
                [&] {
                    const QString shown = alert();
                    if (shown.isEmpty()) return true;
                    screen.xdotool(
                        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), shown});
                    screen.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
                    return QTest::qWaitFor([&] { return alert().isEmpty(); }, 5000);
                },
                patience);
        return answered ? running : nullptr;
    }

    // Waits for the program's end: how long it took, or -1 when it did not end in time.
    static qint64 endOf(QProcess* running, QByteArray& log, const QElapsedTimer& since) {
        const bool ended = running->waitForFinished(patience);
        const qint64 took = since.elapsed();
        log += running->readAll();
        return ended ? took : -1;
    }

    VirtualDisplay screen;
};

} // namespace

// Ctrl+Q pressed in the progress window of an undo of a restore, and a termination signal sent
// then: the undo ends where it is and is taken back, the program ends soon, and the library holds
// the restore as before the undo, whole.
TEST_F(QuitDuringWorkTest, CtrlQOrASignalDuringAnUndoEndsItSoonAndLosesNothing) {
    ASSERT_TRUE(generatedBackup(restored));
    for (const bool byKeys : {true, false}) {
        SCOPED_TRACE(byKeys ? "Ctrl+Q" : "SIGTERM");
        const qint64 before = startOver();
        QByteArray log;
        QProcess* running = restoredProgram(log);
        ASSERT_TRUE(running) << log.toStdString();
        ASSERT_TRUE(press(running, QStringLiteral("Lumetra"), QStringLiteral("ctrl+z")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !windows(running, "Undo").isEmpty(); }, patience))
            << (log + running->readAll()).toStdString();
        QElapsedTimer ending;
        if (byKeys) {
            ASSERT_TRUE(press(running, QStringLiteral("Undo"), QStringLiteral("ctrl+q")));
        } else {
            ASSERT_EQ(::kill(pid_t(running->processId()), SIGTERM), 0);
        }
        ending.start();
        const qint64 took = endOf(running, log, ending);
        std::cout << (byKeys ? "Ctrl+Q" : "SIGTERM") << " during the undo: ended in " << took
                  << " ms\n";
        ASSERT_GE(took, 0) << "still running";
        EXPECT_LT(took, 15000) << log.toStdString();
        EXPECT_EQ(running->exitStatus(), QProcess::NormalExit) << log.toStdString();
        EXPECT_EQ(running->exitCode(), 0) << log.toStdString();
        EXPECT_TRUE(log.contains("Undo ended by the quit: the library is as before it"))
            << log.toStdString();
        EXPECT_FALSE(log.contains("Unsaved changes lost")) << log.toStdString();
        EXPECT_EQ(sqliteAnswer(library(), "PRAGMA integrity_check"), QStringLiteral("ok"));
        EXPECT_EQ(papersOnDisk(), before + restored);
    }
}

// Ctrl+Q pressed in the progress window of a restore, while it reads or adds its papers: the
// restore ends with nothing added and the program soon after.
TEST_F(QuitDuringWorkTest, CtrlQDuringARestoreEndsItSoonAndAddsNothing) {
    ASSERT_TRUE(generatedBackup(restored));
    const qint64 before = startOver();
    const QStringList rows = testsupport::libraryRows(library());
    QProcess* running = launch();
    ASSERT_TRUE(restoreFrom(screen, running->processId(), path("backup.json")));
    QByteArray log;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !windows(running, QStringLiteral("Restore Library")).isEmpty(); }, patience))
        << (log + running->readAll()).toStdString();
    ASSERT_TRUE(press(running, QStringLiteral("Restore Library"), QStringLiteral("ctrl+q")));
    QElapsedTimer ending;
    ending.start();
    const qint64 took = endOf(running, log, ending);
    std::cout << "Ctrl+Q during the restore: ended in " << took << " ms\n";
    ASSERT_GE(took, 0) << "still running";
    EXPECT_LT(took, 15000) << log.toStdString();
    EXPECT_EQ(running->exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains("Restore ended by the quit: nothing was added")) << log.toStdString();
    EXPECT_FALSE(log.contains("Restore complete")) << log.toStdString();
    EXPECT_EQ(papersOnDisk(), before);
    EXPECT_EQ(testsupport::changedRows(rows, testsupport::libraryRows(library())), QStringList());
}

// Every write the library's saves need fails with EIO (a failing disk): a termination signal
// still ends the program soon, telling what could not be saved, without waiting for saves that
// keep failing the same way.
TEST_F(QuitDuringWorkTest, ASignalWhileEverySaveFailsEndsSoon) {
    const QString failing = path("failing");
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LUMETRA_FULL_DISK_SHIM));
    env.insert(QStringLiteral("LUMETRA_FULL_DISK_UNDER"),
               QFileInfo(path("data/Lumetra")).canonicalFilePath());
    env.insert(QStringLiteral("LUMETRA_FULL_DISK_WHILE"), failing);
    env.insert(QStringLiteral("LUMETRA_FULL_DISK_EIO"), QStringLiteral("1"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                   QStringLiteral(":verify_asan_link_order=0"));
    QProcess* running =
        launchWith(env, {QStringLiteral("lumetra://?doi=10.1016/S0140-1&action=open")});
    // The disk fails once the library is open. Opening the paper's PDF is an edit; its save a
    // few seconds later fails.
    QByteArray log;
    ASSERT_TRUE(waitForLog(running, log, "Load store at")) << log.toStdString();
    ASSERT_TRUE(QFile(failing).open(QIODevice::WriteOnly));
    ASSERT_TRUE(waitForLog(running, log, "Unable to save core data scheduled timer"))
        << log.toStdString();
    QElapsedTimer ending;
    ASSERT_EQ(::kill(pid_t(running->processId()), SIGTERM), 0);
    ending.start();
    const qint64 took = endOf(running, log, ending);
    std::cout << "SIGTERM while every save fails: ended in " << took << " ms\n";
    ASSERT_GE(took, 0) << "still running";
    EXPECT_LT(took, 10000) << log.toStdString();
    EXPECT_EQ(running->exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains("Could not save changes while quitting: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("Unsaved changes lost at quit: ")) << log.toStdString();
    QFile::remove(failing);
    EXPECT_EQ(sqliteAnswer(library(), "PRAGMA integrity_check"), QStringLiteral("ok"));
}

// Another window takes the keyboard while the program undoes a large change and while it saves
// that change: the program keeps answering (a later launch is answered within moments, as the
// event loop turns), the undo is saved in the background at its end, and nothing is lost.
TEST_F(QuitDuringWorkTest, SwitchingAwayDuringALargeChangeKeepsTheProgramAnswering) {
    ASSERT_TRUE(generatedBackup(restored));
    const qint64 before = startOver();
    QByteArray log;
    QProcess* running = restoredProgram(log);
    ASSERT_TRUE(running) << log.toStdString();
    QProcess other;
    QProcessEnvironment otherEnv = QProcessEnvironment::systemEnvironment();
    otherEnv.insert(QStringLiteral("DISPLAY"), screen.name());
    other.setProcessEnvironment(otherEnv);
    other.start(QStringLiteral("xmessage"),
                {QStringLiteral("-title"), QStringLiteral("Another program"),
                 QStringLiteral("another program")});
    ASSERT_TRUE(other.waitForStarted(patience));
    const auto closeOther = qScopeGuard([&other] {
        other.kill();
        other.waitForFinished(patience);
    });
    const std::optional<QByteArray> otherWindow = [&] {
        std::optional<QByteArray> found;
        QTest::qWaitFor(
            [&] {
                found = screen.windowNamed(QStringLiteral("^Another program$"));
                return found.has_value();
            },
            patience);
        return found;
    }();
    ASSERT_TRUE(otherWindow);

    // How long a later launch waits for the program's answer, now.
    const auto answer = [&] {
        const ScopedVariable runtime("XDG_RUNTIME_DIR", path("runtime"));
        const ScopedVariable name("LUMETRA_INSTANCE_NAME", instanceName);
        QElapsedTimer waited;
        waited.start();
        app::SingleInstance probe(nullptr, std::chrono::seconds(60));
        EXPECT_EQ(probe.start({}), app::SingleInstance::Role::Forwarded);
        return waited.elapsed();
    };
    ASSERT_TRUE(press(running, QStringLiteral("Lumetra"), QStringLiteral("ctrl+z")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windows(running, "Undo").isEmpty(); }, patience))
        << (log + running->readAll()).toStdString();
    ASSERT_TRUE(screen.focus(*otherWindow));
    qint64 longest = 0;
    int asked = 0;
    // Asked until the undo's save has ended, and a few times more.
    int afterSaved = 0;
    while (afterSaved < 5) {
        longest = std::max(longest, answer());
        ++asked;
        log += running->readAll();
        if (windows(running, "Undo").isEmpty()) ++afterSaved;
        ASSERT_EQ(running->state(), QProcess::Running) << log.toStdString();
    }
    std::cout << "the longest of " << asked << " answers took " << longest << " ms\n";
    EXPECT_LT(longest, 5000) << log.toStdString();

    ASSERT_EQ(::kill(pid_t(running->processId()), SIGTERM), 0);
    QElapsedTimer ending;
    ending.start();
    ASSERT_GE(endOf(running, log, ending), 0) << "still running";
    EXPECT_FALSE(log.contains("Unsaved changes lost")) << log.toStdString();
    EXPECT_EQ(papersOnDisk(), before);
}

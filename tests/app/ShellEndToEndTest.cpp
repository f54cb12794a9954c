#include "GTestQtPrinters.h"
#include "LibraryFileFixtures.h"
#include "ProgramHome.h"
#include "RunningProgram.h"
#include "VirtualDisplay.h"

#include "app/model/LibraryModel.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/shell/SingleInstance.h"

#include "basekit/DataHelpers.h"
#include "basekit/StringHelpers.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "storagekit/ContextHelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <utility>

namespace {

// The shell's own look at the library and at launches, beside the running program.
class ShellEndToEndTest : public RunningProgramTest {
protected:
    // The count of papers in the library file now; nothing when it cannot be read.
    std::optional<qint64> papersOnDisk() {
        const auto context = storagekit::context(path("data/Lumetra/Lumetra.sqlite"),
                                                 app::libraryModel(), true, true);
        if (!context) return std::nullopt;
        return context->count(app::Paper::fetchRequest());
    }

    // A backup of that many generated papers, none of which the library holds; empty when it
    // could not be made.
    QByteArray generatedBackup(int papers) {
        const QString other = path("other.sqlite");
        const QString written = path("other.json");
        if (!runDevtool({QStringLiteral("library"), QStringLiteral("--generate"),
                         QString::number(papers), other}) ||
            !runDevtool({QStringLiteral("backup"), other, written}))
            return {};
        return testsupport::whatIsAt(written);
    }

    // The program ended by a quit during a restore: normally, with nothing of the restore in
    // the library and the library closed.
    void expectRestoreEndedByTheQuit(const QProcess& ended, const QByteArray& log,
                                     std::optional<qint64> papersBefore) {
        EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit) << log.toStdString();
        EXPECT_EQ(ended.exitCode(), 0) << log.toStdString();
        EXPECT_TRUE(log.contains("Restore ended by the quit: nothing was added"))
            << log.toStdString();
        EXPECT_FALSE(log.contains("Restore complete")) << log.toStdString();
        EXPECT_EQ(companions(), QStringList());
        EXPECT_EQ(papersOnDisk(), papersBefore);
    }

    // What a launch of the program's instance with the links would be now, tried in this process;
    // it lets go at once.
    app::SingleInstance::Role launchRole(const QStringList& links) const {
        const ScopedVariable runtime("XDG_RUNTIME_DIR", path("runtime"));
        const ScopedVariable name("LUMETRA_INSTANCE_NAME", instanceName);
        app::SingleInstance probe(nullptr, std::chrono::seconds(10));
        return probe.start(links);
    }
};

TEST_F(ShellEndToEndTest, ALaterLaunchHandsItsLinkToTheRunningInstance) {
    QProcess* first = launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path("runtime/e2e")); }, patience));

    QProcess* second = launch({QStringLiteral("lumetra://?doi=10.1016/S0140-1&action=open")});
    ASSERT_TRUE(second->waitForFinished(patience));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAll().toStdString();

    QByteArray log;
    EXPECT_TRUE(waitForLog(first, log, R"(Select paper: "Fatigue after infection)"))
        << log.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recordedArguments().isEmpty(); }, patience))
        << (log + first->readAll()).toStdString();
    EXPECT_EQ(recordedArguments(), pdfPath.toUtf8() + '\n');

    // An argument that is not one of our links is logged and ignored; the launch still ends well.
    QProcess* third = launch({QStringLiteral("not-a-link")});
    ASSERT_TRUE(third->waitForFinished(patience));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_TRUE(third->readAll().contains("Ignoring an argument that is not a link of ours"));

    // A termination signal quits the way the Quit command does.
    ::kill(pid_t(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(patience));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    log += first->readAll();
    EXPECT_TRUE(log.contains("Should terminate")) << log.toStdString();
}

TEST_F(ShellEndToEndTest, TwoLaunchesAtTheSameMomentLeaveOneInstance) {
    QProcess* one = launch();
    QProcess* two = launch();
    // One of them hands its (empty) launch to the other and ends.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return one->state() == QProcess::NotRunning || two->state() == QProcess::NotRunning;
        },
        patience));
    QProcess* ended = one->state() == QProcess::NotRunning ? one : two;
    QProcess* running = ended == one ? two : one;
    EXPECT_EQ(ended->exitCode(), 0) << ended->readAll().toStdString();
    QTest::qWait(1000);
    EXPECT_EQ(running->state(), QProcess::Running);

    ::kill(pid_t(running->processId()), SIGTERM);
    ASSERT_TRUE(running->waitForFinished(patience));
    EXPECT_EQ(running->exitCode(), 0);
}

// Opening the paper's PDF records when it was opened. That edit is on disk a few seconds later,
// without a quit: a kill ten seconds on loses nothing.
TEST_F(ShellEndToEndTest, AnEditIsOnDiskSecondsLaterEvenIfTheProgramIsKilled) {
    const QString doi = QStringLiteral("10.1016/S0140-1");
    ASSERT_FALSE(lastOpenedOnDisk(doi).has_value());
    QProcess* running = launch({QStringLiteral("lumetra://?doi=10.1016/S0140-1&action=open")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recordedArguments().isEmpty(); }, patience))
        << running->readAll().toStdString();
    QTest::qWait(10000);
    ::kill(pid_t(running->processId()), SIGKILL);
    ASSERT_TRUE(running->waitForFinished(patience));
    EXPECT_TRUE(lastOpenedOnDisk(doi).has_value()) << running->readAll().toStdString();
}

// One writer per library: while the program runs, even stopped, the developer tool is refused
// and changes nothing, and a later launch waits for the running one (longer than it used to give
// it) to take its link instead of opening the library itself.
TEST_F(ShellEndToEndTest, OnlyTheRunningProgramWritesTheLibraryEvenWhileItIsStopped) {
    QProcess* first = launch();
    QByteArray log;
    ASSERT_TRUE(waitForLog(first, log, "Load store at")) << log.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path("runtime/e2e")); }, patience));
    const QString library = path("data/Lumetra/Lumetra.sqlite");
    const auto refusedTool = [&] {
        QProcess devtool;
        devtool.setProcessEnvironment(environment());
        devtool.start(QStringLiteral(LUMETRA_DEVTOOL),
                      {QStringLiteral("duplicates"), QStringLiteral("--library"), library});
        EXPECT_TRUE(devtool.waitForFinished(patience));
        EXPECT_EQ(devtool.exitCode(), 1);
        const QByteArray said = devtool.readAllStandardError();
        EXPECT_TRUE(said.contains("is in use by another program (process " +
                                  QByteArray::number(first->processId()) + ")"))
            << said.toStdString();
    };
    refusedTool();

    ::kill(pid_t(first->processId()), SIGSTOP);
    refusedTool();
    QProcess* second = launch({QStringLiteral("lumetra://?doi=10.1016/S0140-1&action=open")});
    EXPECT_FALSE(second->waitForFinished(8000)) << second->readAll().toStdString();
    ::kill(pid_t(first->processId()), SIGCONT);
    // Waited for in the event loop, so that what the first program prints meanwhile is read: a
    // full pipe would stop it before it takes the link.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->state() == QProcess::NotRunning; }, patience))
        << "second: " << second->readAll().toStdString()
        << "\nfirst: " << (log + first->readAll()).toStdString();
    const QByteArray secondLog = second->readAll();
    EXPECT_EQ(second->exitCode(), 0) << secondLog.toStdString();
    EXPECT_FALSE(secondLog.contains("Load store at")) << secondLog.toStdString();
    EXPECT_TRUE(waitForLog(first, log, R"(Select paper: "Fatigue after infection)"))
        << log.toStdString();

    ::kill(pid_t(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(patience));
    EXPECT_EQ(first->exitCode(), 0);
}

// A launch that finds the library held by another program tells the user why and stays out of
// the way: a link handed over meanwhile is not taken (it would be lost), a termination signal ends
// it at once although its alert is open, and the next launch finds the instance free.
TEST_F(ShellEndToEndTest, ALaunchRefusedTheLibraryTakesNoLinksAndEndsAtOnceOnATerminationSignal) {
    using Role = app::SingleInstance::Role;
    QProcess* holder = launch({}, QStringLiteral("holder"));
    QByteArray holderLog;
    ASSERT_TRUE(waitForLog(holder, holderLog, "Load store at")) << holderLog.toStdString();

    QProcess* refused = launch();
    QByteArray log;
    ASSERT_TRUE(waitForLog(refused, log, "is in use by another program")) << log.toStdString();
    EXPECT_EQ(launchRole({QStringLiteral("lumetra://?doi=10.1016/S0140-1&action=open")}),
              Role::First);

    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(refused->processId()), SIGTERM);
    // Generous for a busy machine: a refused launch used to hang here until killed.
    ASSERT_TRUE(refused->waitForFinished(15000)) << "still running after SIGTERM";
    std::cout << "ended " << ending.elapsed() << " ms after SIGTERM\n";
    EXPECT_EQ(refused->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(refused->exitCode(), 1);
    log += refused->readAll();
    EXPECT_FALSE(log.contains("Load store at")) << log.toStdString();
    EXPECT_FALSE(QFile::exists(path("runtime/e2e")));
    EXPECT_EQ(launchRole({}), Role::First);

    ::kill(pid_t(holder->processId()), SIGTERM);
    ASSERT_TRUE(holder->waitForFinished(patience));
    EXPECT_EQ(holder->exitCode(), 0);
}

} // namespace

// Another library renamed over the running program's (a sync tool, a copy put back): the next
// save writes nothing and is told in the log naming the file, the edit stays in the window until
// the quit gives it up, the new file keeps every byte, and the next launch opens it whole.
TEST_F(ShellEndToEndTest, ALibraryRenamedOverWhileRunningIsWrittenNoMore) {
    const QString library = path("data/Lumetra/Lumetra.sqlite");
    const QString other = path("other.sqlite");
    {
        QProcess devtool;
        devtool.setProcessEnvironment(environment());
        devtool.start(
            QStringLiteral(LUMETRA_DEVTOOL),
            {QStringLiteral("library"), QStringLiteral("--generate"), QStringLiteral("5"), other});
        ASSERT_TRUE(devtool.waitForFinished(patience));
        ASSERT_EQ(devtool.exitCode(), 0) << devtool.readAllStandardError().toStdString();
    }
    const QByteArray otherBytes = testsupport::whatIsAt(other);

    // Opening the PDF is an edit, saved seconds later: the log then holds the running library's
    // pages.
    const QString doi = QStringLiteral("10.1016/S0140-1");
    const QString open = QStringLiteral("lumetra://?doi=10.1016/S0140-1&action=open");
    QProcess* running = launch({open});
    QByteArray log;
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastOpenedOnDisk(doi).has_value(); }, patience))
        << (log + running->readAll()).toStdString();
    ASSERT_EQ(
        ::rename(QFile::encodeName(other).constData(), QFile::encodeName(library).constData()), 0);

    // The same edit again, handed to the running program.
    QProcess* second = launch({open});
    ASSERT_TRUE(second->waitForFinished(patience));
    ASSERT_TRUE(waitForLog(running, log, "was replaced or removed")) << log.toStdString();
    EXPECT_TRUE(log.contains(library.toUtf8())) << log.toStdString();
    EXPECT_EQ(testsupport::whatIsAt(library), otherBytes);

    ::kill(pid_t(running->processId()), SIGTERM);
    ASSERT_TRUE(running->waitForFinished(patience));
    log += running->readAll();
    // What the window held when it ended, given up only then.
    EXPECT_TRUE(log.contains("Unsaved changes lost at quit: ")) << log.toStdString();
    EXPECT_FALSE(log.contains("Unsaved changes lost at quit: 0 objects")) << log.toStdString();
    EXPECT_EQ(testsupport::whatIsAt(library), otherBytes);

    QProcess* next = launch();
    QByteArray nextLog;
    ASSERT_TRUE(waitForLog(next, nextLog, "Load store at")) << nextLog.toStdString();
    ::kill(pid_t(next->processId()), SIGTERM);
    ASSERT_TRUE(next->waitForFinished(patience));
    QProcess devtool;
    devtool.setProcessEnvironment(environment());
    devtool.start(QStringLiteral(LUMETRA_DEVTOOL),
                  {QStringLiteral("library"), QStringLiteral("--list"), library});
    ASSERT_TRUE(devtool.waitForFinished(patience));
    EXPECT_EQ(devtool.exitCode(), 0) << devtool.readAllStandardError().toStdString();
    EXPECT_TRUE(devtool.readAllStandardOutput().contains("papers: 5,"));
}

// What is not a whole library (a damaged page, a lost table, a link to a drive that is not there,
// a FIFO) is refused by the developer tool for listing and for writing: it says why, ends with
// an error and leaves what is there as it was. A damaged library is never listed as a smaller
// one.
TEST_F(ShellEndToEndTest, TheDeveloperToolRefusesWhatIsNotAWholeLibrary) {
    const QString library = path("refused.sqlite");
    const auto tool = [&](const QStringList& arguments, QByteArray& said) {
        QProcess devtool;
        devtool.setProcessEnvironment(environment());
        devtool.start(QStringLiteral(LUMETRA_DEVTOOL), arguments);
        if (!devtool.waitForFinished(patience)) {
            devtool.kill();
            devtool.waitForFinished();
            said = "(still running)";
            return -1;
        }
        said = devtool.readAllStandardError();
        return devtool.exitCode();
    };
    const auto generated = [&] {
        QByteArray said;
        ASSERT_EQ(tool({QStringLiteral("library"), QStringLiteral("--generate"),
                        QStringLiteral("2000"), library},
                       said),
                  0)
            << said.toStdString();
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        QByteArray said;
        bool writes = true;
    };
    const Case cases[] = {
        {"damaged page",
         [&] {
             generated();
             ASSERT_TRUE(testsupport::damageTablePage(library, QStringLiteral("Paper")));
         },
         "The library is damaged", false},
        // Listed without a crash, and still not a whole library: pages the listing reads (the
        // PDF records) and pages it does not (their UUID index).
        {"damaged page of the PDF records",
         [&] {
             generated();
             ASSERT_TRUE(testsupport::damageTablePage(library, QStringLiteral("PDF")));
         },
         "The library is damaged", false},
        {"damaged page of the PDF records' UUID index",
         [&] {
             generated();
             ASSERT_TRUE(testsupport::damageTablePage(library, QStringLiteral("PDF_uuid_index")));
         },
         "The library is damaged", false},
        {"lost table",
         [&] {
             generated();
             platform::SqliteDatabase(library, platform::SqliteDatabase::Mode::ReadWrite)
                 .execute(QStringLiteral("DROP TABLE Z_METADATA"));
         },
         "lost its table Z_METADATA"},
        {"link to a drive not mounted", [&] { QFile::link(path("drive/Lumetra.sqlite"), library); },
         "drive/Lumetra.sqlite"},
        {"FIFO", [&] { ::mkfifo(QFile::encodeName(library).constData(), 0600); },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(library);
        c.make();
        const QByteArray before = testsupport::whatIsAt(library);
        QList<QStringList> runs{{QStringLiteral("library"), QStringLiteral("--list"), library}};
        // Writing on a damaged page is the application's test.
        if (c.writes)
            runs << QStringList{QStringLiteral("duplicates"), QStringLiteral("--library"), library};
        for (const QStringList& arguments : runs) {
            SCOPED_TRACE(arguments.first().toStdString());
            QByteArray said;
            EXPECT_EQ(tool(arguments, said), 1) << said.toStdString();
            EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
            EXPECT_EQ(testsupport::whatIsAt(library), before);
        }
    }
}

// After saves, a clean quit closes the library as a plain SQLite close does: its log and shared
// memory, there while the program runs, are gone. By a termination signal and by Ctrl+Q pressed on
// the library window of a real display.
TEST_F(ShellEndToEndTest, ACleanQuitClosesTheLibraryAndLeavesNoLog) {
    const QString doi = QStringLiteral("10.1016/S0140-1");
    VirtualDisplay screen;
    const auto quitBySignal = [](QProcess* running) {
        return ::kill(pid_t(running->processId()), SIGTERM) == 0;
    };
    const auto quitByKeys = [&screen](QProcess* running) {
        return screen.focusWindowOf(running->processId()) &&
               screen.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    };
    struct Way {
        const char* name;
        std::function<bool(QProcess*)> quit;
        bool onScreen;
    };
    for (const Way& way : {Way{"SIGTERM", quitBySignal, false}, Way{"Ctrl+Q", quitByKeys, true}}) {
        SCOPED_TRACE(way.name);
        if (way.onScreen) {
            ASSERT_FALSE(screen.name().isEmpty()) << "Xvfb did not start";
            display = screen.name();
        }
        QFile::remove(path("opened"));
        QProcess* running = launch({QStringLiteral("lumetra://?doi=10.1016/S0140-1&action=open")});
        // Opening the paper's PDF is an edit, saved a few seconds after it settles.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recordedArguments().isEmpty(); }, patience))
            << running->readAll().toStdString();
        const std::optional<QDateTime> opened = lastOpenedOnDisk(doi);
        ASSERT_TRUE(QTest::qWaitFor([&] { return lastOpenedOnDisk(doi) != opened; }, patience))
            << running->readAll().toStdString();
        EXPECT_EQ(companions(), (QStringList{"-wal", "-shm"}));

        ASSERT_TRUE(way.quit(running));
        ASSERT_TRUE(running->waitForFinished(patience)) << "still running";
        const QByteArray log = running->readAll();
        EXPECT_EQ(running->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(running->exitCode(), 0) << log.toStdString();
        EXPECT_TRUE(log.contains("Closed the store at")) << log.toStdString();
        EXPECT_EQ(companions(), QStringList());
        EXPECT_NE(lastOpenedOnDisk(doi), opened);
        display.clear();
    }
}

// A launch that waits for the library (another program holds it, as an instance that is quitting
// does, for up to ten seconds) ends at once on a termination signal, without opening it.
TEST_F(ShellEndToEndTest, ATerminationSignalEndsTheWaitForTheLibraryAtOnce) {
    const auto holder = platform::PersistentStore::open(path("data/Lumetra/Lumetra.sqlite"),
                                                        app::libraryModel());
    QProcess* waiting = launch();
    // It listens for later launches just before it opens the library.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path("runtime/e2e")); }, patience));
    QTest::qWait(1000);
    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(waiting->processId()), SIGTERM);
    ASSERT_TRUE(waiting->waitForFinished(patience)) << "still running after SIGTERM";
    std::cout << "ended " << ending.elapsed() << " ms after SIGTERM\n";
    const QByteArray log = waiting->readAll();
    EXPECT_EQ(waiting->exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(log.contains("A termination signal ended the wait for the library"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("in use by another program")) << log.toStdString();
    EXPECT_FALSE(log.contains("Load store at")) << log.toStdString();
    // Generous for a busy machine, and still far short of the eight seconds the wait had left.
    EXPECT_LT(ending.elapsed(), 5000);
}

// A hang-up (the terminal closed, a session ended without a session manager) ends the program as
// a termination signal does: half a second after an edit, the edit is saved and the library
// closed. A write to a pipe nobody reads any more (SIGPIPE) ends nothing.
TEST_F(ShellEndToEndTest, AHangUpSavesTheEditAndClosesTheLibrary) {
    const QString doi = QStringLiteral("10.1016/S0140-1");
    for (const int number : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(number);
        QFile::remove(path("opened"));
        const std::optional<QDateTime> before = lastOpenedOnDisk(doi);
        QProcess* running = launch({QStringLiteral("lumetra://?doi=10.1016/S0140-1&action=open")});
        // Opening the paper's PDF is an edit, saved only seconds after it settles.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recordedArguments().isEmpty(); }, patience))
            << running->readAll().toStdString();
        QTest::qWait(500);
        ASSERT_EQ(::kill(pid_t(running->processId()), SIGPIPE), 0);
        ASSERT_EQ(::kill(pid_t(running->processId()), number), 0);
        ASSERT_TRUE(running->waitForFinished(patience)) << "still running";
        const QByteArray log = running->readAll();
        EXPECT_EQ(running->exitStatus(), QProcess::NormalExit) << log.toStdString();
        EXPECT_EQ(running->exitCode(), 0) << log.toStdString();
        EXPECT_TRUE(log.contains("Should terminate")) << log.toStdString();
        EXPECT_EQ(companions(), QStringList());
        const std::optional<QDateTime> after = lastOpenedOnDisk(doi);
        EXPECT_TRUE(after && after != before) << log.toStdString();
    }
}

// The X server gone under the running program (a crash, a remote session cut): the window system
// ends the program, and the edit made just before is saved and the library closed on the way out.
TEST_F(ShellEndToEndTest, TheDisplayLostUnderTheProgramSavesTheEditAndClosesTheLibrary) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay screen;
    ASSERT_FALSE(screen.name().isEmpty()) << "Xvfb did not start";
    display = screen.name();
    const QString doi = QStringLiteral("10.1016/S0140-1");
    QProcess* running = launch({QStringLiteral("lumetra://?doi=10.1016/S0140-1&action=open")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recordedArguments().isEmpty(); }, patience))
        << running->readAll().toStdString();
    QTest::qWait(500);
    screen.kill();
    ASSERT_TRUE(running->waitForFinished(patience)) << "still running without its display";
    const QByteArray log = running->readAll();
    EXPECT_EQ(running->exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_TRUE(log.contains("Closed the store at")) << log.toStdString();
    EXPECT_EQ(companions(), QStringList());
    EXPECT_TRUE(lastOpenedOnDisk(doi).has_value()) << log.toStdString();
}

// A quit asked while a restore waits for its backup to be read (a FIFO here; an unresponsive share
// alike) ends the program within a second or so, without waiting for the read, and the backup
// written in full afterwards adds nothing.
TEST_F(ShellEndToEndTest, AQuitDuringAStalledRestoreReadEndsAtOnceAndAddsNothing) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    const QByteArray backup = generatedBackup(5);
    ASSERT_FALSE(backup.isEmpty());
    const std::optional<qint64> papersBefore = papersOnDisk();
    ASSERT_TRUE(papersBefore.has_value());
    const QString fifo = path("stalled.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    VirtualDisplay screen;
    ASSERT_FALSE(screen.name().isEmpty()) << "Xvfb did not start";
    display = screen.name();
    QProcess* running = launch();
    ASSERT_TRUE(restoreFrom(screen, running->processId(), fifo)) << running->readAll().toStdString();

    // The program opens the FIFO to read it: the writer's end opens then, and the whole backup is
    // written but never ended, as a read that stalls.
    int writer = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            return writer >= 0;
        },
        patience))
        << running->readAll().toStdString();
    const auto closeWriter = qScopeGuard([&writer] { ::close(writer); });
    ASSERT_EQ(::fcntl(writer, F_SETFL, 0), 0);
    ASSERT_EQ(::write(writer, backup.constData(), size_t(backup.size())), backup.size());
    QTest::qWait(500);

    QElapsedTimer ending;
    ending.start();
    ASSERT_EQ(::kill(pid_t(running->processId()), SIGTERM), 0);
    const bool ended = running->waitForFinished(15000);
    std::cout << "ended " << ending.elapsed() << " ms after SIGTERM\n";
    ::close(std::exchange(writer, -1)); // the read would now end, and the restore go on
    ASSERT_TRUE(ended || running->waitForFinished(patience)) << "still running";
    const QByteArray log = running->readAll();
    EXPECT_TRUE(ended) << "ended only once the read could end";
    expectRestoreEndedByTheQuit(*running, log, papersBefore);
}

// A quit asked while a restore adds its papers (so many that adding them takes a while) ends the
// restore there, taking back what it added, and the program within a second or so.
TEST_F(ShellEndToEndTest, AQuitWhileARestoreAddsItsPapersEndsItAndAddsNothing) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    // The library's own papers first, which the log names as they are skipped, once the adding
    // has begun; then many it does not hold.
    const QString library = path("data/Lumetra/Lumetra.sqlite");
    ASSERT_TRUE(runDevtool({QStringLiteral("backup"), library, path("own.json")}));
    QJsonObject backup = QJsonDocument::fromJson(testsupport::whatIsAt(path("own.json"))).object();
    QJsonArray papers = backup[QStringLiteral("papers")].toArray();
    ASSERT_FALSE(papers.isEmpty());
    const QByteArray generated = generatedBackup(10000);
    ASSERT_FALSE(generated.isEmpty());
    for (const QJsonValue& paper :
         QJsonDocument::fromJson(generated).object()[QStringLiteral("papers")].toArray())
        papers.append(paper);
    backup[QStringLiteral("papers")] = papers;
    const QString file = path("restore.json");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(backup).toJson(QJsonDocument::Compact));
    }
    const std::optional<qint64> papersBefore = papersOnDisk();
    ASSERT_TRUE(papersBefore.has_value());

    VirtualDisplay screen;
    ASSERT_FALSE(screen.name().isEmpty()) << "Xvfb did not start";
    display = screen.name();
    QProcess* running = launch();
    ASSERT_TRUE(restoreFrom(screen, running->processId(), file)) << running->readAll().toStdString();
    QByteArray log;
    ASSERT_TRUE(waitForLog(running, log, "Skipping existing paper")) << log.toStdString();

    QElapsedTimer ending;
    ending.start();
    ASSERT_EQ(::kill(pid_t(running->processId()), SIGTERM), 0);
    const bool ended = running->waitForFinished(15000);
    std::cout << "ended " << ending.elapsed() << " ms after SIGTERM\n";
    ASSERT_TRUE(ended || running->waitForFinished(patience)) << "still running";
    log += running->readAll();
    EXPECT_TRUE(ended) << "ended only once the restore was done";
    expectRestoreEndedByTheQuit(*running, log, papersBefore);
}

// A restore undone with Ctrl+Z in the real window sends the restored files that are on disk to
// the Trash, as deleting those papers would. Opening Window › Sync PDFs after the restore, with
// most files missing, and the undo each log as many lines for 300 papers as for 100,000: the
// first few of each kind by name, then counts.
TEST_F(ShellEndToEndTest, UndoingARestoreTrashesItsFilesAndItAndTheTransferWindowLogBoundedLines) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(generatedBackup(300).isEmpty());
    const QString backup = path("other.json");
    QStringList onDisk; // the first 15 of its files
    qsizetype pdfs = 0;
    for (const QJsonValue& paper : QJsonDocument::fromJson(testsupport::whatIsAt(backup))
                                       .object()[QStringLiteral("papers")]
                                       .toArray())
        for (const QJsonValue& pdf : paper[QStringLiteral("pdfs")].toArray()) {
            const QString uuid = pdf[QStringLiteral("uuid")].toString().toUpper();
            if (uuid.isEmpty()) continue;
            ++pdfs;
            if (onDisk.size() == 15) continue;
            const QString folder =
                path("pdfs") + QStringLiteral("/PDFs/") + basekit::folderPathFromUUID(uuid, false);
            QDir().mkpath(folder);
            onDisk << folder + u'/' + uuid + QStringLiteral(".pdf");
            QFile file(onDisk.last());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4\n");
        }
    ASSERT_EQ(onDisk.size(), 15);

    VirtualDisplay screen;
    ASSERT_FALSE(screen.name().isEmpty()) << "Xvfb did not start";
    display = screen.name();
    QProcess* running = launch();
    // The process's windows on screen, by the name given or all of them.
    const auto windows = [&](const QString& name = QString()) {
        QStringList arguments{QStringLiteral("search"), QStringLiteral("--all"),
                              QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                              QString::number(running->processId())};
        if (!name.isEmpty()) arguments << QStringLiteral("--name") << u'^' + name + u'$';
        const std::optional<QByteArray> found = screen.xdotool(arguments);
        return found ? QString::fromLatin1(found->trimmed()).split(u'\n', Qt::SkipEmptyParts)
                     : QStringList();
    };
    // The keys, pressed in the window once it is on screen and has the keyboard.
    const auto keys = [&](const std::function<QString()>& window, const QStringList& sequence) {
        return QTest::qWaitFor(
                   [&] {
                       const QString id = window();
                       return !id.isEmpty() && screen.xdotool({QStringLiteral("windowfocus"),
                                                               QStringLiteral("--sync"), id});
                   },
                   patience) &&
               std::all_of(sequence.begin(), sequence.end(), [&](const QString& key) {
                   return screen.xdotool({QStringLiteral("key"), key}).has_value();
               });
    };
    const auto libraryWindow = [&] { return windows(QStringLiteral("Lumetra")).value(0); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !libraryWindow().isEmpty(); }, patience));
    const QString shownFirst = libraryWindow();
    ASSERT_TRUE(restoreFrom(screen, running->processId(), backup))
        << running->readAll().toStdString();
    QByteArray log;
    ASSERT_TRUE(waitForLog(running, log, "Restore complete")) << log.toStdString();
    // The alert that says so takes the Return key.
    const auto alert = [&] {
        QStringList shown = windows();
        shown.removeAll(shownFirst);
        return shown.value(0);
    };
    ASSERT_TRUE(keys(alert, {QStringLiteral("Return")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows().size() == 1; }, patience));

    // Where the log stands now, and the lines logged since then until the text that ends a step.
    const auto mark = [&] { return (log += running->readAll()).size(); };
    const auto linesSince = [&](qsizetype from, const QRegularExpression& last) {
        const bool ended = QTest::qWaitFor(
            [&] {
                log += running->readAll();
                return last.match(QString::fromUtf8(log.mid(from))).hasMatch();
            },
            patience);
        EXPECT_TRUE(ended) << log.mid(from).toStdString();
        return QString::fromUtf8(log.mid(from)).split(u'\n', Qt::SkipEmptyParts);
    };
    const auto syncWindow = [&] { return windows(QStringLiteral("Sync PDFs")).value(0); };

    // Window › Sync PDFs, the menu's last item; asked again until its window shows, as keys
    // pressed early on a busy machine can be lost.
    const qsizetype beforeOpening = mark();
    for (int attempt = 0; attempt < 5 && syncWindow().isEmpty(); ++attempt) {
        ASSERT_TRUE(keys(libraryWindow, {QStringLiteral("alt+w"), QStringLiteral("Up"),
                                         QStringLiteral("Return")}));
        if (!QTest::qWaitFor([&] { return !syncWindow().isEmpty(); }, 20000))
            screen.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    }
    const QStringList opening = linesSince(
        beforeOpening, QRegularExpression(QStringLiteral("Missing media titles: \\d+ more")));
    EXPECT_GT(opening.filter(QStringLiteral("Filing: \"")).size(), 0);
    EXPECT_LT(opening.size(), 50) << opening.join(u'\n').toStdString();
    ASSERT_TRUE(keys(syncWindow, {QStringLiteral("ctrl+w")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows().size() == 1; }, patience));

    const qsizetype beforeUndo = mark();
    ASSERT_TRUE(keys(libraryWindow, {QStringLiteral("ctrl+z")}));
    const QStringList undoing = linesSince(
        beforeUndo,
        QRegularExpression(
            QStringLiteral("Unable to find pdf file to delete: %1 more").arg(pdfs - 15 - 5)));
    EXPECT_LT(undoing.size(), 50) << undoing.join(u'\n').toStdString();
    EXPECT_TRUE(undoing.filter(QStringLiteral("Error deleting URL")).isEmpty())
        << undoing.join(u'\n').toStdString();
    const QDir trash(path("data/Trash/files"));
    for (const QString& file : onDisk) {
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_EQ(trash.entryList({QFileInfo(file).completeBaseName() + QStringLiteral(" (*).pdf")})
                      .size(),
                  1)
            << file.toStdString();
    }
    EXPECT_EQ(papersOnDisk(), 3);
}

#include "LibraryFileFixtures.h"
#include "RunningProgram.h"
#include "VirtualDisplay.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <functional>

// Papers deleted with real keys in the real program's window while part of the library file
// cannot be read.

namespace {

// A leaf page in the middle of a table: where it lies in the file, and the keys of its rows.
struct Page {
    qint64 offset = -1;
    qint64 size = 0;
    QList<qint64> keys;
};

// Found with SQLite's own page statistics: a table's leaves, in the order of the tree, hold its
// rows in the order of their keys. Empty when the table has fewer than three leaves.
Page middleLeafOf(const QString& path, const QByteArray& table) {
    Page page;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return page;
    }
    const auto each = [&](const QByteArray& sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                row(statement);
        sqlite3_finalize(statement);
    };
    struct Leaf {
        qint64 number;
        qint64 cells;
    };
    QList<Leaf> leaves;
    each("SELECT pageno, ncell FROM dbstat WHERE name = '" + table +
             "' AND pagetype = 'leaf' ORDER BY path",
         [&](sqlite3_stmt* row) {
             leaves << Leaf{sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1)};
         });
    each("PRAGMA page_size", [&](sqlite3_stmt* row) { page.size = sqlite3_column_int64(row, 0); });
    if (leaves.size() >= 3 && page.size > 0) {
        const qsizetype middle = leaves.size() / 2;
        qint64 before = 0;
        for (qsizetype i = 0; i < middle; ++i)
            before += leaves[i].cells;
        page.offset = (leaves[middle].number - 1) * page.size;
        each("SELECT rowid FROM \"" + table + "\" ORDER BY rowid LIMIT " +
                 QByteArray::number(leaves[middle].cells) + " OFFSET " + QByteArray::number(before),
             [&](sqlite3_stmt* row) { page.keys << sqlite3_column_int64(row, 0); });
    }
    sqlite3_close(db);
    return page;
}

class DeletionEndToEndTest : public RunningProgramTest {
protected:
    QString library() const { return path("data/Lumetra/Lumetra.sqlite"); }

    // The windows the program shows.
    QList<QByteArray> windowsOf(const QProcess& running) const {
        const std::optional<QByteArray> found = screen.xdotool(
            {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QString::number(running.processId())});
        return found ? found->trimmed().split('\n') : QList<QByteArray>();
    }

    VirtualDisplay screen;
};

} // namespace

// A paper whose PDF record lies on a page of the library file that cannot be read (a bad sector,
// a network share that stopped answering) is deleted with the Delete key and the alert's Delete
// button: the deletion stops before it changes anything, the user is told, the program goes on,
// and after a clean quit the file holds every row it held, the paper's included. The page fails
// from the launch on, as a bad sector does; the launch and the table's first load do not need it
// (the first paper's records lie elsewhere). The paper's details read its records when it is
// chosen, and may tell the failure then; the deletion reads them again and meets it itself.
TEST_F(DeletionEndToEndTest, APaperWhoseRecordCannotBeReadIsKeptWholeAndTheUserIsTold) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(screen.name().isEmpty()) << "Xvfb did not start";
    display = screen.name();
    ASSERT_TRUE(QFile::remove(library()));
    ASSERT_TRUE(runDevtool({QStringLiteral("library"), QStringLiteral("--generate"),
                            QStringLiteral("1000"), library()}));
    const Page page = middleLeafOf(library(), "PDF");
    ASSERT_FALSE(page.keys.isEmpty());
    const QByteArray doiOfItsPaper =
        "SELECT s.doi FROM Supplementary s JOIN PDF p ON p.paper = s.paper WHERE p.rowid = " +
        QByteArray::number(page.keys.first());
    const QString doi = testsupport::sqliteAnswer(library(), doiOfItsPaper.constData());
    ASSERT_TRUE(doi.startsWith(QStringLiteral("10."))) << doi.toStdString();
    const QStringList before = testsupport::libraryRows(library());

    const QString unreadable = path("unreadable");
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LUMETRA_FAILING_READS_SHIM));
    env.insert(QStringLiteral("LUMETRA_FAILING_READS_OF"), library());
    env.insert(QStringLiteral("LUMETRA_FAILING_READS_FROM"), QString::number(page.offset));
    env.insert(QStringLiteral("LUMETRA_FAILING_READS_LENGTH"), QString::number(page.size));
    env.insert(QStringLiteral("LUMETRA_FAILING_READS_WHILE"), unreadable);
    // The sanitizer's run-time would refuse to start behind a library loaded before it.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                   QStringLiteral(":verify_asan_link_order=0"));
    ASSERT_TRUE(QFile(unreadable).open(QIODevice::WriteOnly));
    QProcess* running = launchWith(env);
    QByteArray log;
    QByteArray libraryWindow;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            log += running->readAll();
            libraryWindow = screen.windowOf(running->processId()).value_or("");
            return !libraryWindow.isEmpty();
        },
        patience))
        << log.toStdString();
    // A while for the table and the first paper's details to load.
    QTest::qWait(3000);
    log += running->readAll();
    ASSERT_FALSE(log.contains("Cannot read the library")) << log.toStdString();
    // Taken before the paper is chosen: the details' alert may already be up by the time its
    // choice is logged.
    const QList<QByteArray> shownBefore = windowsOf(*running);

    // The paper chosen by its link, handed over by a later launch as a browser's click does.
    QProcess* later = launch({QStringLiteral("lumetra://?doi=") + doi});
    ASSERT_TRUE(later->waitForFinished(patience));
    ASSERT_TRUE(waitForLog(running, log, "Select paper: ")) << log.toStdString();
    // The paper's details read its PDF records and may tell the failure in an alert of its own,
    // at a moment a busy machine decides. So every window that shows from now on is answered
    // with Return: that alert (OK) and the removal alert (its default deletes), whichever comes
    // when; Delete is pressed in the papers table (it has the keyboard in the library window)
    // whenever no new window shows, as a key pressed early on a busy machine can be lost.
    QByteArray steps; // what the test did, for a failure's message
    const auto newWindow = [&]() -> QByteArray {
        for (const QByteArray& window : windowsOf(*running))
            if (!shownBefore.contains(window)) return window;
        return {};
    };
    // The details read the chosen paper's records and tell their failure in an alert first.
    // Delete pressed while that alert is on its way leaves it unanswerable by keys: a race of the
    // two alerts, not mended yet, that this test is not about.
    QTest::qWaitFor(
        [&] {
            log += running->readAll();
            return log.contains("Cannot read the library") && !newWindow().isEmpty();
        },
        15000);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            log += running->readAll();
            if (log.contains("Removal of papers stopped")) return true;
            if (const QByteArray alert = newWindow(); !alert.isEmpty()) {
                const bool focused = screen.focus(alert);
                if (focused) screen.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
                steps += "Return to " + alert + (focused ? "" : " (not focused)") + "\n";
            } else {
                const bool focused = screen.focus(libraryWindow);
                if (focused) screen.xdotool({QStringLiteral("key"), QStringLiteral("Delete")});
                steps += QByteArray("Delete") + (focused ? "" : " (not focused)") + "\n";
            }
            return QTest::qWaitFor(
                [&] {
                    log += running->readAll();
                    return log.contains("Removal of papers stopped") || !newWindow().isEmpty();
                },
                5000) &&
                   log.contains("Removal of papers stopped");
        },
        patience))
        << log.toStdString() << steps.toStdString();
    EXPECT_TRUE(log.contains("Cannot read the library")) << log.toStdString();

    QTest::qWait(2000);
    EXPECT_EQ(running->state(), QProcess::Running) << log.toStdString();
    ASSERT_TRUE(QFile::remove(unreadable));
    ASSERT_EQ(::kill(pid_t(running->processId()), SIGTERM), 0);
    ASSERT_TRUE(running->waitForFinished(patience)) << "still running";
    log += running->readAll();
    EXPECT_EQ(running->exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(running->exitCode(), 0) << log.toStdString();
    EXPECT_EQ(testsupport::changedRows(before, testsupport::libraryRows(library())), QStringList());
    EXPECT_EQ(testsupport::sqliteAnswer(library(), "PRAGMA integrity_check"), QStringLiteral("ok"));
}

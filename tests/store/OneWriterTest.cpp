#include "LibraryFileFixtures.h"
#include "LibraryModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>

#include <sys/stat.h>

using namespace platform;
using namespace storetest;

namespace {

const QString Paper_ = QStringLiteral("Paper");
const char* const writerVariable = "LUMETRA_STORE_ONE_WRITER_FILE";
const char* const bypassVariable = "LUMETRA_STORE_BYPASSING_WRITER_FILE";

// Another program on the same library: this test binary again, running OneWriter.Child.
class OtherWriter {
public:
    explicit OtherWriter(const QString& path) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(writerVariable), path);
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=OneWriter.Child")});
        EXPECT_TRUE(process.waitForStarted());
    }
    ~OtherWriter() {
        if (process.state() == QProcess::NotRunning) return;
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished();
    }
    // What the child says first: "holding" or the reason it could not open.
    QByteArray firstLine() {
        for (;;) {
            while (!process.canReadLine() && process.waitForReadyRead(30000)) {
            }
            if (!process.canReadLine()) return {};
            const QByteArray line = process.readLine().trimmed();
            if (line == "holding" || line.startsWith("refused: ")) return line;
        }
    }
    qint64 pid() const { return process.processId(); }

    QProcess process;
};

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void expectLocked(const QString& path, const QString& holder) {
    try {
        PersistentStore::open(path, libraryModel());
        ADD_FAILURE() << "a second writer opened the library";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::Code::Locked) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("in use by another program")))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(holder)) << error.message().toStdString();
    }
}

// A library of papers long enough to span many pages, closed, with a page of the papers
// table then overwritten.
bool makeDamagedLibrary(LibraryFile& file) {
    {
        auto context = file.open();
        for (int i = 0; i < 400; ++i)
            insertPaper(*context, QStringLiteral("paper %1 ").arg(i).repeated(20));
        context->save();
    }
    return testsupport::damageTablePage(file.path(), QStringLiteral("Paper"));
}

} // namespace

// The other program: adds a paper, saves and then holds the library until it is killed. When the
// library is taken it says why and ends.
TEST(OneWriter, Child) {
    const QString path = qEnvironmentVariable(writerVariable);
    if (path.isEmpty()) GTEST_SKIP() << "runs only as the child of the one-writer tests";
    std::shared_ptr<ManagedObjectContext> context;
    try {
        context = ManagedObjectContext::create(PersistentStore::open(path, libraryModel()));
        insertPaper(*context, QStringLiteral("from the other program"));
        context->save();
    } catch (const StoreError& error) {
        printf("refused: %s\n", qPrintable(error.message()));
        fflush(stdout);
        return;
    }
    // Held once the save's log is in the file, which the store does just after the save.
    while (QFileInfo(path + QStringLiteral("-wal")).size() > 0)
        QThread::msleep(20);
    printf("holding\n");
    fflush(stdout);
    for (;;)
        pause();
}

// A program that writes the file with SQLite alone, knowing nothing of the claim: it adds a paper
// under the key the store's next paper would take.
TEST(OneWriter, BypassingChild) {
    const QString path = qEnvironmentVariable(bypassVariable);
    if (path.isEmpty()) GTEST_SKIP() << "runs only as the child of the one-writer tests";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 30000);
    EXPECT_EQ(sqlite3_exec(db,
                           "INSERT INTO Paper (Z_PK, title) SELECT MAX(Z_PK) + 1, 'bypassing' "
                           "FROM Paper",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Before the lock, the other program's insert took the next key this store had read at opening,
// and every later save here failed on it; now the other program is refused.
TEST(OneWriter, AnotherProgramCannotWriteALibraryThatIsOpen) {
    LibraryFile file;
    auto context = file.open();
    insertPaper(*context, QStringLiteral("mine"));
    context->save();

    OtherWriter other(file.path());
    const QByteArray answer = other.firstLine();
    EXPECT_TRUE(answer.startsWith("refused: ")) << answer.constData();
    EXPECT_TRUE(answer.contains("in use by another program")) << answer.constData();
    EXPECT_TRUE(answer.contains(QByteArray::number(qint64(QCoreApplication::applicationPid()))))
        << answer.constData();
    ASSERT_TRUE(other.process.waitForFinished(30000));

    insertPaper(*context, QStringLiteral("mine too"));
    context->save();
    EXPECT_EQ(storedTitles(file.path()), list({"mine", "mine too"}));
}

// Running, stopped or killed: the other program's claim lasts exactly as long as its process.
TEST(OneWriter, AClaimLastsWhileItsProcessLivesEvenStopped) {
    LibraryFile file;
    file.open()->save(); // the library exists

    OtherWriter other(file.path());
    ASSERT_EQ(other.firstLine(), QByteArray("holding"));
    const QString holder = QStringLiteral("process %1").arg(other.pid());
    const QByteArray before = contents(file.path());
    expectLocked(file.path(), holder);
    ::kill(pid_t(other.pid()), SIGSTOP);
    expectLocked(file.path(), holder);
    EXPECT_EQ(contents(file.path()), before);
    // Reading needs no claim.
    EXPECT_EQ(storedTitles(file.path()), list({"from the other program"}));

    ::kill(pid_t(other.pid()), SIGKILL);
    ASSERT_TRUE(other.process.waitForFinished(30000));
    auto context = file.open();
    insertPaper(*context, QStringLiteral("after"));
    context->save();
    EXPECT_EQ(storedTitles(file.path()), list({"after", "from the other program"}));
}

// Within one process too; and a program this one starts does not take the claim along.
TEST(OneWriter, ASecondStoreInTheSameProcessIsRefusedUntilTheFirstCloses) {
    LibraryFile file;
    auto first = file.open();
    expectLocked(file.path(), QStringLiteral("process %1").arg(QCoreApplication::applicationPid()));

    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(sleeper.waitForStarted());
    first.reset();
    EXPECT_NO_THROW(PersistentStore::open(file.path(), libraryModel()));
    sleeper.kill();
    sleeper.waitForFinished();
}

// Only a missing file becomes a new library; a file that is there and is not one is refused and
// left exactly as it is.
TEST(OneWriter, AFileThatIsNotALibraryIsNeverWritten) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        // A first page that is not a database's may be a library's damaged one.
        StoreError::Code code = StoreError::Code::CannotOpen;
    };
    const Case cases[] = {
        {"empty file", [](const QString& path) { QFile(path).open(QIODevice::WriteOnly); }},
        {"junk",
         [](const QString& path) {
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             file.write(QByteArray(4096, 'x'));
         },
         StoreError::Code::Damaged},
        {"another program's database",
         [](const QString& path) {
             sqlite3* db = nullptr;
             sqlite3_open(QFile::encodeName(path).constData(), &db);
             sqlite3_exec(db, "CREATE TABLE notes (text); INSERT INTO notes VALUES ('keep me')",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryFile file;
        c.make(file.path());
        const QByteArray before = contents(file.path());
        try {
            file.open();
            ADD_FAILURE() << "opened";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_TRUE(error.message().contains(file.path())) << error.message().toStdString();
        }
        EXPECT_EQ(contents(file.path()), before);
        EXPECT_FALSE(QFileInfo::exists(file.path() + QStringLiteral("-wal")));
    }
    // The empty file says so.
    LibraryFile empty;
    QFile(empty.path()).open(QIODevice::WriteOnly);
    try {
        empty.open();
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("empty")))
            << error.message().toStdString();
    }
}

// A new library is made beside its path and renamed into place: what a crash left half made
// there is replaced, and the path never holds a half-made file.
TEST(OneWriter, AHalfMadeNewLibraryIsMadeAgain) {
    LibraryFile file;
    QFile scratch(file.path() + QStringLiteral(".new"));
    ASSERT_TRUE(scratch.open(QIODevice::WriteOnly));
    scratch.write("half");
    scratch.close();
    auto context = file.open();
    insertPaper(*context, QStringLiteral("new"));
    context->save();
    context.reset();
    EXPECT_FALSE(QFileInfo::exists(scratch.fileName()));
    EXPECT_EQ(storedTitles(file.path()), list({"new"}));
}

// The claim is the file's, not its name's: through a symbolic link, through a hard link, or with
// the lock file the claim once lived in removed, a second program is told the library is in use
// and changes nothing; the holder's papers are all there afterwards.
TEST(OneWriter, EveryNameOfTheFileIsOneLibrary) {
    struct Case {
        const char* name;
        // Gives another way to reach the held library; returns the name to open it by.
        std::function<QString(const QString&)> alias;
        // Undoes what would keep the library from being written afterwards.
        std::function<void(const QString&)> tidy;
    };
    const Case cases[] = {
        {"symbolic link",
         [](const QString& path) {
             const QString link = path + QStringLiteral("-link");
             EXPECT_TRUE(QFile::link(path, link));
             return link;
         },
         [](const QString&) {}},
        {"hard link",
         [](const QString& path) {
             const QString link = path + QStringLiteral("-hard");
             EXPECT_EQ(
                 ::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()),
                 0);
             return link;
         },
         [](const QString& path) { QFile::remove(path + QStringLiteral("-hard")); }},
        {"lock file removed",
         [](const QString& path) {
             QFile::remove(path + QStringLiteral(".lock"));
             return path;
         },
         [](const QString&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryFile file;
        file.open()->save(); // the library exists
        OtherWriter other(file.path());
        ASSERT_EQ(other.firstLine(), QByteArray("holding"));
        const QString alias = c.alias(file.path());
        expectLocked(alias, QStringLiteral("process %1").arg(other.pid()));

        // Killed: its last save is in the log beside the name it used, and is kept.
        ::kill(pid_t(other.pid()), SIGKILL);
        ASSERT_TRUE(other.process.waitForFinished(30000));
        c.tidy(file.path());
        auto context = ManagedObjectContext::create(
            PersistentStore::open(QFileInfo::exists(alias) ? alias : file.path(), libraryModel()));
        insertPaper(*context, QStringLiteral("second"));
        context->save();
        context.reset();
        EXPECT_EQ(storedTitles(file.path()), list({"from the other program", "second"}));
    }
}

// SQLite writes a file's log beside the name it was opened by: a library with two names would
// lose one name's log at a crash, so it is not written (nor read) until it has one name again.
TEST(OneWriter, AFileWithTwoNamesIsNotWritten) {
    LibraryFile file;
    {
        auto context = file.open();
        insertPaper(*context, QStringLiteral("kept"));
        context->save();
    }
    const QString other = file.path() + QStringLiteral("-hard");
    ASSERT_EQ(
        ::link(QFile::encodeName(file.path()).constData(), QFile::encodeName(other).constData()),
        0);
    const QByteArray before = contents(file.path());
    for (const QString& name : {file.path(), other}) {
        try {
            PersistentStore::open(name, libraryModel());
            ADD_FAILURE() << "opened through " << name.toStdString();
        } catch (const StoreError& error) {
            EXPECT_EQ(error.code(), StoreError::Code::CannotOpen);
            EXPECT_TRUE(error.message().contains(QStringLiteral("2 names")))
                << error.message().toStdString();
        }
    }
    EXPECT_EQ(contents(file.path()), before);
    // Nor read: the other name's log may hold pages this one's would not show.
    EXPECT_THROW(storedTitles(other), StoreError);
    QFile::remove(other);
    EXPECT_NO_THROW(PersistentStore::open(file.path(), libraryModel()));
}

// The keys a store hands out hold while it is the one writer. A program that ignores the claim
// and takes one makes the next save fail; the failure says what happened, not only SQLite's words.
TEST(OneWriter, ASaveRefusedBecauseAnotherProgramWroteSaysSo) {
    LibraryFile file;
    auto context = file.open();
    insertPaper(*context, QStringLiteral("mine"));
    context->save();

    QProcess bypassing;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(bypassVariable), file.path());
    bypassing.setProcessEnvironment(environment);
    bypassing.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=OneWriter.BypassingChild")});
    ASSERT_TRUE(bypassing.waitForFinished(60000));
    ASSERT_EQ(bypassing.exitCode(), 0) << bypassing.readAll().toStdString();

    insertPaper(*context, QStringLiteral("mine too"));
    try {
        context->save();
        ADD_FAILURE() << "saved over the other program's paper";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::Code::SaveFailed);
        EXPECT_TRUE(error.message().contains(QStringLiteral("Another program changed the library")))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("UNIQUE")))
            << error.message().toStdString();
    }
    EXPECT_EQ(storedTitles(file.path()), list({"bypassing", "mine"}));
}

// A library that has lost a table, a link to a library on a drive that is not there, and a FIFO
// are refused for reading and for writing, say why, and are left as they are: none is taken for
// a missing library and made anew, and none makes the open wait for ever.
TEST(OneWriter, APlaceThatHoldsNoWholeLibraryIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        QString said; // with the path in the message
    };
    const auto dropping = [](const char* sql) {
        return [sql](const QString& path) {
            {
                auto context =
                    ManagedObjectContext::create(PersistentStore::open(path, libraryModel()));
                insertPaper(*context, QStringLiteral("kept"));
                context->save();
            }
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        };
    };
    const Case cases[] = {
        {"metadata table lost", dropping("DROP TABLE Z_METADATA"),
         QStringLiteral("lost its table Z_METADATA")},
        {"papers table lost", dropping("DROP TABLE Paper"), QStringLiteral("lost its table Paper")},
        {"join table lost", dropping("DROP TABLE Paper_tags"),
         QStringLiteral("lost its table Paper_tags")},
        {"link to a drive not mounted",
         [](const QString& path) {
             QFile::link(QFileInfo(path).absolutePath() + QStringLiteral("/drive/Library.sqlite"),
                         path);
         },
         QStringLiteral("/drive/Library.sqlite")},
        {"FIFO",
         [](const QString& path) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         },
         QStringLiteral("not a regular file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryFile file;
        c.make(file.path());
        const QByteArray before = testsupport::whatIsAt(file.path());
        for (const auto mode : {SqliteDatabase::Mode::ReadWrite, SqliteDatabase::Mode::ReadOnly}) {
            try {
                PersistentStore::open(file.path(), libraryModel(), mode);
                ADD_FAILURE() << "opened";
            } catch (const StoreError& error) {
                EXPECT_EQ(error.code(), StoreError::Code::CannotOpen);
                EXPECT_TRUE(error.message().contains(file.path())) << error.message().toStdString();
                EXPECT_TRUE(error.message().contains(c.said)) << error.message().toStdString();
            }
            EXPECT_EQ(testsupport::whatIsAt(file.path()), before);
        }
    }
}

// A page of the papers table overwritten: the open reads past it, the fetch that meets it is told
// as damage (never as an empty or smaller library), the damage handler hears of it once, and from
// then on nothing is written to the file, not even a save that touches no damaged page.
TEST(OneWriter, ADamagedLibraryIsToldAndNeverWrittenAgain) {
    LibraryFile file;
    ASSERT_TRUE(makeDamagedLibrary(file));
    const QByteArray before = contents(file.path());

    auto context = ManagedObjectContext::create(PersistentStore::open(file.path(), libraryModel()));
    QStringList told;
    context->persistentStore().setTroubleHandler(
        [&told](PersistentStore::Trouble trouble, const QString& details) {
            EXPECT_EQ(trouble, PersistentStore::Trouble::Damaged);
            told << details;
        });
    try {
        context->fetch(FetchRequest(QStringLiteral("Paper")));
        ADD_FAILURE() << "a damaged table was read as a whole one";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::Code::Damaged) << error.message().toStdString();
    }
    EXPECT_TRUE(context->persistentStore().isDamaged());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("malformed"))) << told[0].toStdString();

    insertTag(*context, QStringLiteral("new"));
    try {
        context->save();
        ADD_FAILURE() << "saved into a damaged library";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code(), StoreError::Code::Damaged) << error.message().toStdString();
    }
    EXPECT_EQ(told.size(), 1);
    context.reset();
    EXPECT_EQ(contents(file.path()), before);
}

// A damaged library keeps what was saved before the damage was met: the close empties the log
// into it, so the file moved away as the alert advises holds those papers, and the next opening
// at the path makes a new library.
TEST(OneWriter, ADamagedLibraryMovedAwayHoldsWhatWasSaved) {
    LibraryFile file;
    ASSERT_TRUE(makeDamagedLibrary(file));
    {
        auto context = file.open();
        insertTag(*context, QStringLiteral("saved before the damage was met"));
        context->save();
        EXPECT_THROW(context->fetch(FetchRequest(QStringLiteral("Paper"))), StoreError);
        EXPECT_TRUE(context->persistentStore().isDamaged());
    }
    const QString moved = file.path() + QStringLiteral(".moved");
    ASSERT_TRUE(QFile::rename(file.path(), moved));
    EXPECT_EQ(testsupport::sqliteAnswer(moved, "SELECT label FROM Tag"),
              QStringLiteral("saved before the damage was met"));
    auto context = file.open();
    EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Paper"))), 0);
    EXPECT_EQ(context->count(FetchRequest(QStringLiteral("Tag"))), 0);
}

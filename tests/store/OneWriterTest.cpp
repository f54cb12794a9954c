#include "LibraryModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>

using namespace platform;
using namespace storetest;

namespace {

const QString Paper_ = QStringLiteral("Paper");
const char* const writerVariable = "LUMETRA_STORE_ONE_WRITER_FILE";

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
    printf("holding\n");
    fflush(stdout);
    for (;;)
        pause();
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
    };
    const Case cases[] = {
        {"empty file", [](const QString& path) { QFile(path).open(QIODevice::WriteOnly); }},
        {"junk",
         [](const QString& path) {
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             file.write(QByteArray(4096, 'x'));
         }},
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
            EXPECT_EQ(error.code(), StoreError::Code::CannotOpen);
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

#include "LibraryFileFixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

// A library renamed over while `lumetra-devtool restore` writes into it: at every moment of the
// restore, the file put in its place is left byte for byte as it was and whole to SQLite, and a
// restore the rename cut short is refused with the replaced-file message.

namespace {

constexpr int patience = 300000; // a sanitised build on a busy machine

class Devtool {
public:
    explicit Devtool(const QString& home) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        process.setProcessEnvironment(environment);
    }
    void start(const QStringList& arguments) {
        process.start(QStringLiteral(LUMETRA_DEVTOOL), arguments);
    }
    // Runs to the end; false when it failed.
    bool run(const QStringList& arguments) {
        start(arguments);
        return process.waitForFinished(patience) && process.exitCode() == 0;
    }
    QProcess process;
};

} // namespace

TEST(RestoreRenamedOver, TheFileRenamedOverIsNeverWrittenAtAnyMomentOfTheRestore) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const auto at = [&](const char* name) { return home.filePath(QString::fromLatin1(name)); };
    ASSERT_TRUE(Devtool(home.path())
                    .run({QStringLiteral("library"), QStringLiteral("--generate"),
                          QStringLiteral("5"), at("start.sqlite")}));
    ASSERT_TRUE(Devtool(home.path())
                    .run({QStringLiteral("library"), QStringLiteral("--generate"),
                          QStringLiteral("1500"), at("big.sqlite")}));
    ASSERT_TRUE(
        Devtool(home.path()).run({QStringLiteral("backup"), at("big.sqlite"), at("big.json")}));
    const QString library = at("Lumetra.sqlite");
    const QString wal = library + QStringLiteral("-wal");

    // One restore untouched, to spread the moments over its length.
    QElapsedTimer clock;
    {
        ASSERT_TRUE(QFile::copy(at("start.sqlite"), library));
        Devtool restore(home.path());
        restore.start({QStringLiteral("restore"), library, at("big.json")});
        ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(wal); }, patience));
        clock.start();
        ASSERT_TRUE(restore.process.waitForFinished(patience));
        ASSERT_EQ(restore.process.exitCode(), 0)
            << restore.process.readAllStandardError().toStdString();
    }
    const qint64 length = clock.elapsed();

    int refused = 0;
    for (int moment = 0; moment < 10; ++moment) {
        SCOPED_TRACE(moment);
        for (const QString& leftover :
             {library, wal, library + QStringLiteral("-shm"), at("other.sqlite")})
            QFile::remove(leftover);
        ASSERT_TRUE(QFile::copy(at("start.sqlite"), library));
        ASSERT_TRUE(Devtool(home.path())
                        .run({QStringLiteral("library"), QStringLiteral("--generate"),
                              QStringLiteral("20"), at("other.sqlite")}));
        const QByteArray otherBytes = testsupport::whatIsAt(at("other.sqlite"));

        Devtool restore(home.path());
        restore.start({QStringLiteral("restore"), library, at("big.json")});
        // Once the restore has the library open, at a tenth of its length after another.
        ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(wal); }, patience));
        QThread::msleep(quint64(length * moment / 10));
        ASSERT_EQ(std::rename(QFile::encodeName(at("other.sqlite")).constData(),
                              QFile::encodeName(library).constData()),
                  0);
        ASSERT_TRUE(restore.process.waitForFinished(patience));
        const QString said = QString::fromLocal8Bit(restore.process.readAllStandardError());
        if (restore.process.exitCode() != 0) {
            ++refused;
            EXPECT_TRUE(said.contains(QStringLiteral("replaced or removed"))) << said.toStdString();
        }
        EXPECT_EQ(testsupport::whatIsAt(library), otherBytes) << said.toStdString();
        EXPECT_EQ(testsupport::sqliteAnswer(library, "PRAGMA integrity_check"),
                  QStringLiteral("ok"));
        EXPECT_EQ(testsupport::sqliteAnswer(library, "SELECT COUNT(*) FROM Paper"),
                  QStringLiteral("20"));
    }
    EXPECT_GT(refused, 0);
}

#pragma once

#include "LibraryFileFixtures.h"
#include "ProgramHome.h"

#include "app/model/LibraryModel.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"

#include "basekit/DataHelpers.h"
#include "basekit/StringHelpers.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "storagekit/ContextHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

// Sets the variable for the life of the object and puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QString& value)
        : name_(name)
        , wasSet_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name)) {
        qputenv(name, value.toUtf8());
    }
    ~ScopedVariable() {
        if (wasSet_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    bool wasSet_;
    QByteArray old_;
};


// The real program in a home of its own: private XDG folders, its own instance socket, a library
// made by the developer tool, a PDF file for one paper, and a desktop entry for a PDF viewer that
// records the arguments it is started with.
class RunningProgramTest : public testing::Test {
protected:
    static constexpr int patience = 90000; // a sanitised build on a busy machine starts slowly
    static inline const QString instanceName = QStringLiteral("e2e");

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(peerPort.bind(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(makeProgramHome(home.path(), environment(), patience));

        storePDFOf(QStringLiteral("10.1016/S0140-1"));

        const QString viewer = path("viewer.sh");
        QFile script(viewer);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done "
                                    ">> '%1'\n")
                         .arg(path("opened"))
                         .toUtf8());
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        QFile entry(path("data/applications/fixture-viewer.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Fixture Viewer\n"
                                   "Exec=%1 %f\nMimeType=application/pdf;\n")
                        .arg(viewer)
                        .toUtf8());
        entry.close();
        // The index the desktop's installers keep (update-desktop-database), by which the
        // applications of a type are found.
        QFile index(path("data/applications/mimeinfo.cache"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[MIME Cache]\napplication/pdf=fixture-viewer.desktop;\n");
        index.close();

        platform::UserDefaults settings(path("config/Lumetra/Lumetra.conf"));
        settings.set(QStringLiteral("PDF_Location"), path("pdfs"));
        settings.set(QStringLiteral("Standard_PDF_Handler"), QStringLiteral("Fixture Viewer"));
        settings.sync();
    }

    void TearDown() override {
        for (QProcess* process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(patience);
            }
            delete process;
        }
    }

    QString path(const char* relative) const {
        return home.path() + u'/' + QString::fromUtf8(relative);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), path("data-dirs"));
        env.insert(QStringLiteral("LUMETRA_INSTANCE_NAME"), instanceName);
        // The transfer window's beacons stay on loopback, on a port of this test's own.
        env.insert(QStringLiteral("LUMETRA_PEER_BROADCAST"), QStringLiteral("127.255.255.255"));
        env.insert(QStringLiteral("LUMETRA_PEER_PORT"), QString::number(peerPort.localPort()));
        // Offscreen, unless the test brought a display of its own to press keys on.
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display);
        }
        // The program runs as itself, not as a test run.
        env.remove(QStringLiteral("XCTestConfigurationFilePath"));
        env.remove(QStringLiteral("LUMETRA_TEST_HOME"));
        return env;
    }

    // Writes the file of the paper's PDF record where the program will look for it.
    void storePDFOf(const QString& doi) {
        const auto context = storagekit::context(path("data/Lumetra/Lumetra.sqlite"),
                                                 app::libraryModel(), true, true);
        ASSERT_TRUE(context);
        auto* data = dynamic_cast<app::Supplementary*>(
            storagekit::object(*context, app::Supplementary::entityName(),
                               platform::Predicate::equal(QStringLiteral("doi"), doi)));
        ASSERT_TRUE(data && data->paper());
        const app::PDF* pdf = data->paper()->activeOrMostRecentPDF();
        ASSERT_TRUE(pdf && pdf->uuid());
        const QString uuid = basekit::uuidString(*pdf->uuid());
        const QString folder =
            path("pdfs") + QStringLiteral("/PDFs/") + basekit::folderPathFromUUID(uuid, false);
        QDir().mkpath(folder);
        pdfPath = folder + u'/' + uuid + QStringLiteral(".pdf");
        QFile file(pdfPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
    }

    // The program as the instance of that name: another name runs beside it.
    QProcess* launch(const QStringList& arguments = {}, const QString& instance = instanceName) {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LUMETRA_INSTANCE_NAME"), instance);
        return launchWith(env, arguments);
    }

    // The program with that environment (one with a shim preloaded, say).
    QProcess* launchWith(const QProcessEnvironment& env, const QStringList& arguments = {}) {
        auto* process = new QProcess;
        processes << process;
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        // Its signals as a desktop starts it, whatever started this test run (nohup ignores
        // hang-ups, a background job SIGINT), and a program keeps what it was started ignoring.
        process->setChildProcessModifier([] {
            for (const int number : {SIGHUP, SIGINT, SIGTERM})
                ::signal(number, SIG_DFL);
        });
        process->start(QStringLiteral(LUMETRA_APP), arguments);
        EXPECT_TRUE(process->waitForStarted(patience));
        return process;
    }

    // Reads what the program has printed so far into its log.
    bool waitForLog(QProcess* process, QByteArray& log, const QByteArray& text) {
        return QTest::qWaitFor(
            [&] {
                log += process->readAll();
                return log.contains(text);
            },
            patience);
    }

    // The paper's supplementary record as the library file holds it now.
    std::optional<QDateTime> lastOpenedOnDisk(const QString& doi) {
        const auto context = storagekit::context(path("data/Lumetra/Lumetra.sqlite"),
                                                 app::libraryModel(), true, true);
        if (!context) return std::nullopt;
        auto* data = dynamic_cast<app::Supplementary*>(
            storagekit::object(*context, app::Supplementary::entityName(),
                               platform::Predicate::equal(QStringLiteral("doi"), doi)));
        return data ? data->lastOpened() : std::nullopt;
    }

    // SQLite's log and shared memory beside the library: there while it is open.
    QStringList companions() const {
        QStringList found;
        for (const char* suffix : {"-wal", "-shm"})
            if (QFile::exists(path("data/Lumetra/Lumetra.sqlite") + QLatin1String(suffix)))
                found << QLatin1String(suffix);
        return found;
    }

    // Runs the developer tool; false when it failed.
    bool runDevtool(const QStringList& arguments) {
        QProcess devtool;
        devtool.setProcessEnvironment(environment());
        devtool.start(QStringLiteral(LUMETRA_DEVTOOL), arguments);
        const bool finished = devtool.waitForFinished(patience);
        EXPECT_TRUE(finished);
        EXPECT_EQ(devtool.exitCode(), 0) << devtool.readAllStandardError().toStdString();
        return finished && devtool.exitCode() == 0;
    }

    QByteArray recordedArguments() const {
        QFile file(path("opened"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir home;
    QUdpSocket peerPort;
    QString pdfPath;
    QList<QProcess*> processes;
    QString display; // an X display, such as ":3"
};

#include "TestPdf.h"

#include "app/import/ParsingManager.h"
#include "app/model/Paper.h"
#include "app/model/PendingImports.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainWindow.h"
#include "app/stack/CoreDataStack.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/LibraryWindowController.h"

#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

constexpr int patience = 120'000; // a sanitised build on a busy machine
const char* const childVariable = "LUMETRA_IMPORT_FIRST_FOLDER";

} // namespace

// The program's first use of the parsing queue is an import, in a process of its own so that no
// earlier test has made the queue: File › Import PDFs through the open panel, the import's
// background work hands the papers to the queue, and the queue tries their pages. Refresh
// afterwards queues again. The pages are asked of a proxy on loopback that refuses, so nothing
// leaves the machine and every try ends as a fetch failure the user is told of.
TEST(ImportFirst, Child) {
    const QString folder = qEnvironmentVariable(childVariable);
    if (folder.isEmpty()) GTEST_SKIP() << "runs only as the child of the import-first test";
    ASSERT_EQ(app::PendingImports::current(), nullptr) << "the queue was made before the import";

    QTcpServer refusing;
    ASSERT_TRUE(refusing.listen(QHostAddress::LocalHost));
    const quint16 port = refusing.serverPort();
    refusing.close();
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));

    for (const char* name : {"first", "second"})
        ASSERT_TRUE(testsupport::writeFile(
            folder + QStringLiteral("/%1.pdf").arg(QString::fromLatin1(name)),
            testsupport::makePdf({{"Title", QByteArray("(The ") + name + " paper)"},
                                  {"Subject", QByteArray("(doi:10.5555/") + name + ")"}},
                                 {"Body"})));

    app::AppDelegate delegate;
    // After the delegate's defaults: the second paper follows the first a second later.
    platform::UserDefaults::standard().set(common::settings::importThrottle(), 1.0);
    QStringList failures;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, common::notification::pageFetchFailed(),
        [&](const platform::Notification& posted) {
            failures << posted.userInfo.value(common::notification::key::reason()).toString();
        });
    app::MainWindow window;
    delegate.setLibraryWindowController(&window);
    window.setOpener(delegate.opener());
    window.connectApplication(delegate);
    window.resize(1200, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The open panel, answered as a user would: the two names in its name field, then its Open
    // button once the panel has taken both (it reads the names as it lists the folder). Typed
    // key by key, the field could lose the first quote.
    const QStringList chosen = {folder + QStringLiteral("/first.pdf"),
                                folder + QStringLiteral("/second.pdf")};
    bool typed = false;
    bool answered = false;
    QTimer panelWatch;
    QObject::connect(&panelWatch, &QTimer::timeout, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel || answered) return;
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(buttons, nullptr);
        if (!typed) {
            typed = true;
            panel->setDirectory(folder);
            name->setText(QStringLiteral("\"first.pdf\" \"second.pdf\""));
        }
        QStringList selected = panel->selectedFiles();
        selected.sort();
        if (selected != chosen) return;
        answered = true;
        buttons->button(QDialogButtonBox::Open)->click();
    });
    panelWatch.start(50);
    window.menuAction(QStringLiteral("importPDFs"))->trigger();
    panelWatch.stop();
    ASSERT_TRUE(answered);

    EXPECT_TRUE(QTest::qWaitFor([&] { return failures.size() == 2; }, patience))
        << failures.join(u'\n').toStdString();
    ASSERT_NE(app::PendingImports::current(), nullptr);
    // The queue's timer and steps run on the main thread, though the import's work made it.
    EXPECT_EQ(app::ParsingManager::shared().thread(), QThread::currentThread());
    EXPECT_EQ(app::ParsingManager::shared().thread(), qApp->thread());

    // Refresh (Ctrl+R) of one imported paper tries its page again.
    app::LibraryArrayController& papers =
        window.controller().libraryViewController()->libraryArrayController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return papers.arrangedObjects().size() == 2; }, patience));
    auto* imported = dynamic_cast<app::Paper*>(papers.arrangedObjects().first());
    ASSERT_NE(imported, nullptr);
    window.select(*imported);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return failures.size() == 3; }, patience))
        << failures.join(u'\n').toStdString();
    window.hide();
}

TEST(ImportFirst, TheQueueTriesThePagesOfPDFsImportedBeforeAnythingElse) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child runs its one test whichever share of the tests this run was given.
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    // A library, settings and PDF folder of the child's own.
    for (const char* variable :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"}) {
        const QString path = home.path() + u'/' + QString::fromLatin1(variable);
        ASSERT_TRUE(QDir().mkpath(path));
        environment.insert(QString::fromLatin1(variable), path);
    }
    const QString pdfs = home.path() + QStringLiteral("/chosen");
    ASSERT_TRUE(QDir().mkpath(pdfs));
    environment.insert(QString::fromLatin1(childVariable), pdfs);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ImportFirst.Child")});
    ASSERT_TRUE(child.waitForStarted(patience));
    if (!child.waitForFinished(3 * patience)) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

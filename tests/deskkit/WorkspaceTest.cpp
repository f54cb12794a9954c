#include "deskkit/Workspace.h"

#include "DesktopEntryFixtures.h"

#include "platform/log/Logger.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::workspaceOf;
using testsupport::writeDesktopEntry;

TEST(Workspace, OpensAFileWithTheChosenApplicationAsItsArgument) {
    QTemporaryDir folder;
    // A name a shell would split and run a second command from.
    const QString pdf = folder.filePath("My paper; touch injected.pdf");
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 fixture");
    file.close();
    const QString copy = folder.filePath("received.pdf");
    writeDesktopEntry(folder.filePath("recorder.desktop"), "Recorder", "/bin/cp %f " + copy,
                      "application/pdf;");

    workspaceOf({folder.path()}).open(QUrl::fromLocalFile(pdf), "recorder.desktop");
    // cp makes the file before it writes it: wait for the whole copy, not for the name.
    const auto received = [&copy] {
        QFile file(copy);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(received() == "%PDF-1.4 fixture", 10000);
    EXPECT_EQ(received(), "%PDF-1.4 fixture");
    EXPECT_FALSE(QFile::exists(folder.filePath("injected.pdf")));
    EXPECT_FALSE(QFile::exists("injected.pdf"));
}

namespace {

// The failure alerts on screen: message and informative text.
QList<std::pair<QString, QString>> shownAlerts() {
    QList<std::pair<QString, QString>> shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible())
            shown.append({alert->text(), alert->informativeText()});
    return shown;
}

void closeAlerts() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget)) alert->close();
}

} // namespace

TEST(Workspace, UnknownApplicationIsLoggedAndTheUserIsTold) {
    platform::LogCapture capture;
    QTemporaryDir empty;
    workspaceOf({empty.path()})
        .open(QUrl::fromLocalFile("/tmp/x.pdf"), "org.example.Missing.desktop");
    EXPECT_EQ(capture.texts("Filing"),
              QStringList({"Unable to find app for bundle \"org.example.Missing.desktop\""}));
    ASSERT_EQ(shownAlerts().size(), 1);
    EXPECT_EQ(shownAlerts().first().first, "Unable to Open File");
    closeAlerts();
}

// What could not be opened says what is missing; a run of failures shows one alert per kind,
// and a name from outside is shown as plain text.
TEST(Workspace, OpenFailuresAreToldOnceEachAsPlainText) {
    const struct {
        QUrl url;
        QString message, information;
    } cases[] = {
        {QUrl("https://pubmed.ncbi.nlm.nih.gov/1/"), "Unable to Open Web Page",
         "No web browser could show pubmed.ncbi.nlm.nih.gov. Set up a default web browser for "
         "the desktop, then try again."},
        {QUrl("mailto:a@example.org"), "Unable to Compose E-mail",
         "No e-mail program could be started. Set up a default e-mail program for the desktop, "
         "then try again."},
        {QUrl::fromLocalFile("/tmp/<b>Smith &amp; Lee<b> 2020.PDF"), "Unable to Open File",
         "No PDF viewer could open \u201C<b>Smith &amp; Lee<b> 2020.PDF\u201D. Install a PDF viewer, or "
         "choose one in Settings \u203A PDFs."},
        {QUrl::fromLocalFile("/tmp/notes.txt"), "Unable to Open File",
         "No application could open \u201Cnotes.txt\u201D."},
    };
    for (const auto& [url, message, information] : cases) {
        SCOPED_TRACE(url.toString().toStdString());
        for (int time = 0; time < 3; ++time)
            deskkit::reportOpenFailure(url);
        ASSERT_EQ(shownAlerts(), (QList<std::pair<QString, QString>>{{message, information}}));
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible()) {
                EXPECT_EQ(alert->textFormat(), Qt::PlainText);
                auto* label = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
                EXPECT_EQ(alert->windowModality(), Qt::NonModal);
            }
        closeAlerts();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shownAlerts().isEmpty());
    }
}

namespace {

// GIO reads the installed applications once per process and notices later changes only after a
// while, so the user's own entry is in place before any test of this binary runs.
class InstalledViewer : public testing::Environment {
public:
    void SetUp() override {
        // The user's own applications folder lies in this binary's private home.
        const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
        ASSERT_TRUE(QDir().mkpath(folder));
        writeDesktopEntry(folder + "/org.example.TestViewer.desktop", "Test Viewer", "/bin/true %f",
                          "application/pdf;");
        // GIO finds handlers of a type through the folder's MIME cache, as
        // update-desktop-database writes it.
        QFile cache(folder + "/mimeinfo.cache");
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write("[MIME Cache]\napplication/pdf=org.example.TestViewer.desktop;\n");
    }
};

const testing::Environment* const installedViewer =
    testing::AddGlobalTestEnvironment(new InstalledViewer);

} // namespace

TEST(Workspace, InstalledDesktopEntriesAreFoundByIdentifier) {
    const deskkit::DesktopEntryDirectory installed; // holds the entry InstalledViewer put there
    EXPECT_TRUE(
        installed.identifiersFor("application/pdf").contains("org.example.TestViewer.desktop"));
    EXPECT_EQ(installed.name("org.example.TestViewer.desktop"), "Test Viewer");
    EXPECT_EQ(installed.name("org.example.Missing.desktop"), std::nullopt);
    EXPECT_TRUE(installed.defaultIdentifierFor("application/pdf")); // ours, or the system's own
    EXPECT_TRUE(
        installed.launch("org.example.TestViewer.desktop", {QUrl::fromLocalFile("/tmp/x.pdf")}));
    EXPECT_FALSE(installed.launch("org.example.Missing.desktop", {}));
}

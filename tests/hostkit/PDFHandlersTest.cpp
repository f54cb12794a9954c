#include "hostkit/PDFHandlers.h"
#include "hostkit/BrowserExtensionSettings.h"

#include "platform/log/Logger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace hostkit;

namespace {

deskkit::Workspace workspaceOf(const QStringList& folders) {
    return deskkit::Workspace(std::make_shared<deskkit::DesktopEntryDirectory>(folders),
                              [](const QUrl&) { return false; });
}

void writeEntry(const QString& path, const QString& name, const QString& exec,
                const QString& mimeTypes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nMimeType=%3\n")
                   .arg(name, exec, mimeTypes)
                   .toUtf8());
}

} // namespace

TEST(PDFHandlers, NamesFromDesktopEntriesSortedWithoutCase) {
    const PDFHandlers handlers(workspaceOf({LUMETRA_TEST_FIXTURES "/applications"}));
    EXPECT_EQ(handlers.arrayOfNames(), QStringList({"apple", "Banana", "cherry"}));
    // Two entries named Banana: the later one in the desktop's list stays.
    EXPECT_EQ(handlers.identifier("Banana"), "d-banana-newer.desktop");
    EXPECT_EQ(handlers.identifier("apple"), "c-apple.desktop");
    EXPECT_EQ(handlers.identifier("banana"), std::nullopt);
    EXPECT_EQ(handlers.identifier("Editor"), std::nullopt);
    EXPECT_EQ(PDFHandlers::defaultHandlerName(), "Preview");
}

TEST(PDFHandlers, NoApplicationsForPDFs) {
    QTemporaryDir empty;
    platform::LogCapture capture;
    const PDFHandlers handlers(workspaceOf({empty.path()}));
    EXPECT_TRUE(handlers.arrayOfNames().isEmpty());
    EXPECT_EQ(handlers.identifier("Preview"), std::nullopt);
    EXPECT_EQ(PDFHandlers::defaultHandlerName(), "Preview");
    EXPECT_TRUE(
        capture.contains("Failed to fetch bundle IDs for specified filetype: application/pdf"));
}

TEST(Workspace, OpensAFileWithTheChosenApplicationAsItsArgument) {
    QTemporaryDir folder;
    // A name a shell would split and run a second command from.
    const QString pdf = folder.filePath("My paper; touch injected.pdf");
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 fixture");
    file.close();
    const QString copy = folder.filePath("received.pdf");
    writeEntry(folder.filePath("recorder.desktop"), "Recorder", "/bin/cp %f " + copy,
               "application/pdf;");

    const auto workspace = workspaceOf({folder.path()});
    const PDFHandlers handlers(workspace);
    const auto identifier = handlers.identifier("Recorder");
    ASSERT_EQ(identifier, "recorder.desktop");
    workspace.open(QUrl::fromLocalFile(pdf), *identifier);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copy), 10000);
    QFile received(copy);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), "%PDF-1.4 fixture");
    EXPECT_FALSE(QFile::exists(folder.filePath("injected.pdf")));
    EXPECT_FALSE(QFile::exists("injected.pdf"));
}

TEST(Workspace, UnknownApplicationIsLoggedAndNothingOpens) {
    platform::LogCapture capture;
    workspaceOf({LUMETRA_TEST_FIXTURES "/applications"})
        .open(QUrl::fromLocalFile("/tmp/x.pdf"), "org.example.Missing.desktop");
    EXPECT_EQ(capture.texts("Filing"),
              QStringList({"Unable to find app for bundle 'org.example.Missing.desktop'"}));
}

TEST(BrowserExtensionSettings, OpensTheBrowsersExtensionPageOrExplains) {
    EXPECT_EQ(BrowserExtensionSettings::extensionIdentifier(),
              "org.lumetra.Lumetra.safari-extension");
    EXPECT_EQ(BrowserExtensionSettings::extensionsPage("firefox-esr.desktop"),
              QUrl("about:addons"));
    EXPECT_EQ(BrowserExtensionSettings::extensionsPage("chromium.desktop"),
              QUrl("chrome://extensions/"));

    QTemporaryDir folder;
    int helpShown = 0;
    {
        platform::LogCapture capture;
        BrowserExtensionSettings::open(workspaceOf({folder.path()}), [&] { ++helpShown; });
        EXPECT_EQ(helpShown, 1);
        EXPECT_EQ(capture.texts("Startup"),
                  QStringList({"Error opening Safari settings: No default web browser is set."}));
        EXPECT_EQ(capture.records().first().level, platform::LogLevel::Error);
    }
    writeEntry(folder.filePath("browser.desktop"), "Browser", "/bin/true %u",
               "x-scheme-handler/https;");
    platform::LogCapture capture;
    BrowserExtensionSettings::open(workspaceOf({folder.path()}), [&] { ++helpShown; });
    EXPECT_EQ(helpShown, 1);
    EXPECT_EQ(capture.texts("UI"), QStringList({"Opened Safari settings"}));
}

TEST(Workspace, InstalledDesktopEntriesAreFoundByIdentifier) {
    // The user's own applications folder lies in this test's private home.
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    ASSERT_TRUE(QDir().mkpath(folder));
    writeEntry(folder + "/org.example.TestViewer.desktop", "Test Viewer", "/bin/true %f",
               "application/pdf;");
    // GIO finds handlers of a type through the folder's MIME cache, as update-desktop-database
    // writes it.
    QFile cache(folder + "/mimeinfo.cache");
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write("[MIME Cache]\napplication/pdf=org.example.TestViewer.desktop;\n");
    cache.close();
    const deskkit::DesktopEntryDirectory installed;
    EXPECT_TRUE(
        installed.identifiersFor("application/pdf").contains("org.example.TestViewer.desktop"));
    EXPECT_EQ(installed.name("org.example.TestViewer.desktop"), "Test Viewer");
    EXPECT_EQ(installed.name("org.example.Missing.desktop"), std::nullopt);
    EXPECT_TRUE(installed.defaultIdentifierFor("application/pdf")); // ours, or the system's own
    EXPECT_TRUE(
        installed.launch("org.example.TestViewer.desktop", {QUrl::fromLocalFile("/tmp/x.pdf")}));
    EXPECT_FALSE(installed.launch("org.example.Missing.desktop", {}));
}

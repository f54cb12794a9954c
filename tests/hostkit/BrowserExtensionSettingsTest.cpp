/*
 * Checks that the page for browser extensions is opened in the default web browser, and that a
 * help callback runs when there is none. Both cases use a workspace that sees only a temporary
 * folder, first empty and then holding one browser entry, so the desktop's own browser plays no
 * part.
 */
#include "hostkit/BrowserExtensionSettings.h"

#include "DesktopEntryFixtures.h"

#include "platform/log/Logger.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hostkit;
using testsupport::workspaceOf;
using testsupport::writeDesktopEntry;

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
        // The block ends this capture before the second one starts.
        platform::LogCapture capture;
        BrowserExtensionSettings::open(workspaceOf({folder.path()}), [&] { ++helpShown; });
        EXPECT_EQ(helpShown, 1);
        EXPECT_EQ(
            capture.texts("Startup"),
            QStringList({"Error opening Safari settings: \"No default web browser is set.\""}));
        EXPECT_EQ(capture.records().first().level, platform::LogLevel::Error);
    }
    writeDesktopEntry(folder.filePath("browser.desktop"), "Browser", "/bin/true %u",
                      "x-scheme-handler/https;");
    platform::LogCapture capture;
    BrowserExtensionSettings::open(workspaceOf({folder.path()}), [&] { ++helpShown; });
    // Still 1: the callback is for failure only and must not run once a browser was found.
    EXPECT_EQ(helpShown, 1);
    EXPECT_EQ(capture.texts("UI"), QStringList({"Opened Safari settings"}));
}

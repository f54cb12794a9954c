/*
 * Builds the list of PDF applications from folders of desktop entries and checks the mapping from
 * display name to entry identifier, with a full folder and an empty one.
 */
#include "hostkit/PDFHandlers.h"

#include "DesktopEntryFixtures.h"

#include "platform/log/Logger.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hostkit;
using testsupport::workspaceOf;

TEST(PDFHandlers, NamesFromDesktopEntriesSortedWithoutCase) {
    const PDFHandlers handlers(workspaceOf({LUMETRA_TEST_FIXTURES "/applications"}));
    EXPECT_EQ(handlers.arrayOfNames(), QStringList({"apple", "Banana", "cherry"}));
    // Two entries named Banana: the later one in the desktop's list stays.
    EXPECT_EQ(handlers.identifier("Banana"), "d-banana-newer.desktop");
    EXPECT_EQ(handlers.identifier("apple"), "c-apple.desktop");
    // Case is ignored for sorting only; a lookup needs the exact name.
    EXPECT_EQ(handlers.identifier("banana"), std::nullopt);
    EXPECT_EQ(handlers.identifier("Editor"), std::nullopt);
    EXPECT_EQ(PDFHandlers::defaultHandlerName(), "Preview");
}

TEST(PDFHandlers, NoApplicationsForPDFs) {
    QTemporaryDir empty;
    platform::LogCapture capture;
    const PDFHandlers handlers(workspaceOf({empty.path()}));
    EXPECT_TRUE(handlers.arrayOfNames().isEmpty());
    // The default name is a fixed string that needs no installed application, so it can be
    // returned while having no identifier.
    EXPECT_EQ(handlers.identifier("Preview"), std::nullopt);
    EXPECT_EQ(PDFHandlers::defaultHandlerName(), "Preview");
    EXPECT_TRUE(
        capture.contains(
            "Failed to fetch bundle IDs for specified filetype: \"application/pdf\""));
}

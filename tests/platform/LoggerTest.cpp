#include "platform/log/Logger.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using platform::LogCapture;
using platform::Logger;
using platform::LogLevel;

TEST(Logger, EveryLevelReachesTheSinkInOrder) {
    LogCapture capture;
    const Logger logger("org.example", "Filing");
    logger.errorPublic("e");
    logger.logPublic("l");
    logger.infoPublic("i");
    logger.faultPublic("f");
    logger.warningPublic("w");
    logger.logPublic("");

    const auto records = capture.records();
    ASSERT_EQ(records.size(), 6);
    const std::pair<LogLevel, QString> expected[] = {
        {LogLevel::Error, "e"}, {LogLevel::Default, "l"}, {LogLevel::Info, "i"},
        {LogLevel::Fault, "f"}, {LogLevel::Error, "w"},   {LogLevel::Default, ""}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(records[i].level, expected[i].first) << i;
        EXPECT_EQ(records[i].text, expected[i].second) << i;
        EXPECT_EQ(records[i].category, "Filing");
        EXPECT_EQ(records[i].subsystem, "org.example");
    }
}

TEST(Logger, TextIsNeverAFormat) {
    LogCapture capture;
    Logger("s", "UI").logPublic("100% done %s %@ %{public}s %1");
    ASSERT_EQ(capture.records().size(), 1);
    EXPECT_EQ(capture.records().first().text, "100% done %s %@ %{public}s %1");
}

TEST(Logger, DebugIsOffUnlessEnabled) {
    LogCapture capture;
    const Logger logger("s", "Debug Probe");
    logger.debugPublic("hidden");
    logger.debugCallStack();
    EXPECT_TRUE(capture.records().isEmpty());

    QLoggingCategory::setFilterRules("Debug Probe.debug=true");
    logger.debugPublic("shown");
    logger.debugCallStack();
    QLoggingCategory::setFilterRules(QString());
    const auto records = capture.records();
    ASSERT_GE(records.size(), 2);
    EXPECT_EQ(records.first().text, "shown");
    EXPECT_EQ(records.last().level, LogLevel::Debug);
}

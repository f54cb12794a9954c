#include "basekit/DurationFormatters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace basekit;

TEST(DurationFormatters, ClockTexts) {
    const auto& minutes = MinutesAndSecondsFormatter::shared();
    EXPECT_EQ(&minutes, &MinutesAndSecondsFormatter::shared());
    EXPECT_EQ(minutes.string(65), "01:05");
    EXPECT_EQ(minutes.string(-65), "01:05");
    EXPECT_EQ(minutes.string(3725), "62:05");
    EXPECT_EQ(minutes.string(0), "00:00");

    const auto& countdown = TMinusFormatter::shared();
    EXPECT_EQ(countdown.string(-65), "T- 00:01:05");
    EXPECT_EQ(countdown.string(3725), "T+ 01:02:05");
    EXPECT_EQ(countdown.string(0), "T+ 00:00:00");
    EXPECT_EQ(countdown.string(NAN), std::nullopt);
}

TEST(DurationFormatters, SpanTextIsTrimmedAndWritesMonthsAsM) {
    BugFixDateComponentsFormatter formatter;
    formatter.unitsStyle = DateComponentsFormatter::UnitsStyle::abbreviated;
    formatter.calendar = Calendar(QStringLiteral("en_US"), QTimeZone::utc());
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime later(QDate(2024, 2, 18), QTime(0, 0), QTimeZone::utc());

    EXPECT_EQ(
        static_cast<const DateComponentsFormatter&>(formatter).DateComponentsFormatter::string(
            start, later),
        "1mo 2w 3d");
    EXPECT_EQ(formatter.string(start, later), "1m 2w 3d");
    formatter.maximumUnitCount = 2;
    EXPECT_EQ(formatter.string(start, later), "1m 2w");
    formatter.maximumUnitCount = 5;
    EXPECT_EQ(formatter.string(start, start.addDays(3)), "3d");
    EXPECT_EQ(formatter.string(start, start.addMonths(1)), "1m");
    EXPECT_EQ(formatter.string(start, QDateTime()), std::nullopt);
}

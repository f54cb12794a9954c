/*
 * Checks date and time texts, the adding of days and weeks, and the wording of intervals. Fixed
 * patterns must stay in English under a German default locale, while the styles follow that
 * default. Functions that take a zone must give the same text whatever the system zone is; the
 * backup stamp takes none and uses the system's. The tests are parameterised through the fixture
 * from ZoneTest.h.
 */
#include "ZoneTest.h"

#include "basekit/DateFormatting.h"

#include <QLocale>

using namespace basekit;

namespace {

using DateFormatting = UsZoneTest;
LUMETRA_IN_EACH_ZONE(DateFormatting);

} // namespace

TEST_P(DateFormatting, FixedPatternsIgnoreTheUsersLocale) {
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // Day and month have one digit, which shows where a pattern pads with zeros: "2024-03-05"
    // does, "2024.3.5" does not.
    const QDateTime date = utc(2024, 3, 5, 14, 7, 9);
    const QTimeZone zone = QTimeZone::utc();
    const struct {
        QString (*format)(const QDateTime&, const QTimeZone&);
        const char* expected;
    } cases[] = {
        {weekdayString, "Tue"},
        {weekdayAndTimeString, "Tue 14:07"},
        {dayOfMonthString, "5"},
        {yearMonthDateString, "2024-03-05"},
        {yearMonthDateVersionString, "2024.3.5"},
        {yearString, "2024"},
        {mediumDayAndDateString, "Tue 5 Mar 2024"},
        {mediumDateAndTimeString, "Tue 05 Mar 2024, 14:07"},
        {longDateAndTimeString, "2024-03-05 14:07 +0000"},
        {longDateAndTimeStringWithNoTimeZone, "2024-03-05 14:07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format(date, zone), QString::fromUtf8(c.expected));
}

TEST_P(DateFormatting, GivenZoneDecidesTheFields) {
    // Half an hour before the year ends in UTC, the zone decides the year: 13 hours ahead it is
    // already 12:30 on 1 January, five hours behind it is still 18:30 on 31 December.
    const QDateTime newYearsEve = utc(2023, 12, 31, 23, 30);
    EXPECT_EQ(yearString(newYearsEve, QTimeZone::utc()), "2023");
    EXPECT_EQ(yearString(newYearsEve, QTimeZone(13 * 3600)), "2024");
    EXPECT_EQ(longDateAndTimeString(newYearsEve, QTimeZone("Pacific/Auckland")),
              "2024-01-01 12:30 +1300");
    EXPECT_EQ(longDateAndTimeString(newYearsEve, QTimeZone(-5 * 3600)), "2023-12-31 18:30 -0500");
}

TEST_P(DateFormatting, BackupStampUsesTheSystemZone) {
    // The date is built in local time, so the same digits must come back in whichever zone the
    // test runs.
    EXPECT_EQ(backupDateTimeString(local(2024, 3, 5, 14, 7, 9)), "20240305140709");
    EXPECT_EQ(backupDateTimeString(local(2024, 12, 31, 23, 59, 59)), "20241231235959");
}

TEST_P(DateFormatting, StylesFollowTheUsersLocale) {
    const QDateTime date = utc(2024, 3, 5, 14, 7, 9);
    const QTimeZone zone = QTimeZone::utc();
    // The American texts need en_US as the default locale before the test body starts, since it is
    // not set here.
    EXPECT_EQ(shortDateString(date, zone), "3/5/24");
    EXPECT_EQ(mediumDateString(date, zone), "Mar 5, 2024");
    EXPECT_EQ(longDateString(date, zone), "March 5, 2024");
    // U+202F is a narrow no-break space; an ordinary space before PM would not compare equal.
    EXPECT_EQ(shortTimeString(date, zone), QString::fromUtf8("2:07\u202FPM"));
    EXPECT_EQ(shortDateAndTimeString(date, zone), QString::fromUtf8("3/5/24, 2:07\u202FPM"));
    EXPECT_EQ(shortTime24HourString(date, zone), "1407");
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(shortDateString(date, zone), "05.03.24");
    EXPECT_EQ(longDateString(date, zone), QString::fromUtf8("5. März 2024"));
}

// A date field shows a date as mediumDateString does, with the year in full, in every locale.
TEST_P(DateFormatting, TheDateFieldFormatShowsTheMediumDate) {
    const QDateTime date = utc(2024, 3, 5, 14, 7, 9);
    for (const char* name : {"en_US", "C", "de_DE", "en_GB", "fr_FR", "ja_JP", "ru_RU", "zh_CN"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        const QString format = mediumDateFieldFormat();
        EXPECT_EQ(QLocale().toString(date.toUTC().date(), format),
                  mediumDateString(date, QTimeZone::utc()))
            << name << " " << format.toStdString();
        // Reading the text back must give the same day, so the format has to work for input as
        // well as display. This needs the full year, as two digits would leave the century open.
        EXPECT_EQ(QLocale().toDate(mediumDateString(date, QTimeZone::utc()), format),
                  QDate(2024, 3, 5))
            << name << " " << format.toStdString();
    }
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(mediumDateFieldFormat(), "MMM d, yyyy");
}

TEST_P(DateFormatting, AddingDaysAndWeeksKeepsTheWallClock) {
    for (const char* locale : {"en_US", "de_DE"}) {
        const Calendar calendar(QString::fromUtf8(locale), QTimeZone::systemTimeZone());
        // Four weeks before 29 March is 1 March. US clocks change on 10 March 2024, in between, so
        // subtracting 28 times 24 hours would miss 10:00 in a zone that observes the change.
        EXPECT_EQ(addingWeeks(local(2024, 3, 29, 10), -4, calendar), local(2024, 3, 1, 10))
            << locale;
        EXPECT_EQ(addingDays(local(2023, 12, 31, 10), 1, calendar), local(2024, 1, 1, 10))
            << locale;
    }
    // Auckland leaves daylight saving on 7 April 2024: that day has 25 hours.
    const Calendar auckland(QStringLiteral("en_NZ"), QTimeZone("Pacific/Auckland"));
    const QDateTime before(QDate(2024, 4, 6), QTime(10, 0), QTimeZone("Pacific/Auckland"));
    const QDateTime after = addingDays(before, 1, auckland);
    // From 10:00 to 10:00 the next day takes 25 hours here, because the clocks go back during the
    // night.
    EXPECT_EQ(before.secsTo(after), 25 * 3600);
    // Going back a week crosses the same change in the other direction, and the hour must again
    // stay at 10:00.
    EXPECT_EQ(addingWeeks(after, -1, auckland),
              QDateTime(QDate(2024, 3, 31), QTime(10, 0), QTimeZone("Pacific/Auckland")));
}

TEST_P(DateFormatting, HumanReadableIntervalKeepsTwoUnits) {
    // The span is one year, two months and 19 days; the days drop out because two larger units are
    // already there.
    EXPECT_EQ(humanReadableInterval(local(2024, 1, 1), local(2025, 3, 20)), "1y 2mo");
    EXPECT_EQ(humanReadableInterval(local(2024, 1, 1), local(2024, 1, 18)), "2w 3d");
    // Equal dates give "0d", not an empty text.
    EXPECT_EQ(humanReadableInterval(local(2024, 1, 1), local(2024, 1, 1)), "0d");
}

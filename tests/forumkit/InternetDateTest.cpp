/*
 * Checks which texts forumkit::internetDateTime accepts as a date: a table pairs each text with
 * its UTC form, or with a null pointer where the text must be refused.
 */
#include "GTestQtPrinters.h"

#include "forumkit/InternetDate.h"

#include <gtest/gtest.h>

TEST(InternetDate, NeedsAZone) {
    const std::pair<const char*, const char*> cases[] = {
        {"2023-03-14T09:15:22Z", "2023-03-14T09:15:22Z"},
        {"2023-03-14T09:15:22+0000", "2023-03-14T09:15:22Z"},
        {"2023-03-14T10:15:22+01:00", "2023-03-14T09:15:22Z"},
        {"2023-04-01T12:30:00-0500", "2023-04-01T17:30:00Z"},
        {"2023-03-14T09:15:22", nullptr},
        {"2023-03-14", nullptr},
        {"2023-03-14 09:15:22Z", nullptr},
        {"2023-03-14T09:15:22.250Z", nullptr},
        {"2023-02-30T09:15:22Z", nullptr},
        {"2023-03-14T24:00:00Z", nullptr},
        {"2023-03-14T09:15:22+2500", nullptr},
        {"2023-03-14T09:15:22Z\n", nullptr},
        {"", nullptr},
    };
    // Accepted dates are compared in UTC, so 10:15:22+01:00 has to come out as 09:15:22Z. The text
    // is printed with each failure because the loop alone would not tell which row failed.
    for (const auto& [text, expected] : cases) {
        const auto date = forumkit::internetDateTime(QString::fromUtf8(text));
        if (!expected) {
            EXPECT_FALSE(date.has_value()) << text;
            continue;
        }
        ASSERT_TRUE(date.has_value()) << text;
        EXPECT_EQ(date->toUTC().toString(Qt::ISODate), QString::fromUtf8(expected)) << text;
    }
}

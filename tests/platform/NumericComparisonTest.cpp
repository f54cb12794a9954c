/*
 * Checks the sign of compareNumerically, which orders runs of ASCII digits by value and the rest
 * by code unit, in both argument orders.
 */
#include "platform/text/NumericComparison.h"

#include <QString>

#include <gtest/gtest.h>

TEST(NumericComparison, DigitRunsByValueTheRestByCodeUnit) {
    // Leading zeros do not count, and the 21-digit number exceeds 64 bits, so runs cannot be
    // compared by converting them to integers.
    const struct {
        const char16_t* a;
        const char16_t* b;
        int expected;
    } cases[] = {
        {u"a9", u"a10", -1},
        {u"007", u"7", 0},
        {u"x100y", u"x100y", 0},
        {u"1.0a", u"1.0", 1},
        {u"1-2", u"1.2", -1},
        {u"", u"", 0},
        {u"", u"0", -1},
        {u"b1", u"a2", 1},
        {u"123456789012345678901", u"9", 1},
        {u"\u0662", u"\u0661\u0660", 1}, // other digits are plain code units
    };
    for (const auto& c : cases) {
        const int order = platform::compareNumerically(c.a, c.b);
        EXPECT_EQ((order > 0) - (order < 0), c.expected)
            << QString::fromUtf16(c.a).toStdString() << " vs "
            << QString::fromUtf16(c.b).toStdString();
        const int reverse = platform::compareNumerically(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.expected);
    }
}

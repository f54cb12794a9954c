#include "basekit/LogText.h"

#include "GTestQtPrinters.h"

#include <gtest/gtest.h>

using basekit::logQuoteLength;
using basekit::quotedForLog;

TEST(LogText, QuotesOnOneLineAndBounded) {
    const QString full(logQuoteLength, u'a');
    const QString emoji = QString::fromUtf8("😀"); // two UTF-16 units
    const struct {
        QString in, out;
    } cases[] = {
        {"", ""},
        {"a title", "a title"},
        {"one\ntwo\r\nthree\tfour", "one two  three four"},
        {QString::fromUtf16(u"a\u2028b\u2029c\u0085d\0e", 9), "a b c d e"},
        {full, full},
        {full + "b", full + "…"},
        {full.left(logQuoteLength - 1) + emoji, full.left(logQuoteLength - 1) + "…"},
        {full.left(logQuoteLength - 2) + emoji + "b", full.left(logQuoteLength - 2) + emoji + "…"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quotedForLog(c.in), c.out) << c.in.left(20).toStdString();
}

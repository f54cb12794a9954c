#include "platform/log/LogText.h"

#include "GTestQtPrinters.h"

#include <gtest/gtest.h>

using platform::logQuoteLength;
using platform::quotedForLog;

TEST(LogText, QuotesOnOneLineAndBounded) {
    const QString full(logQuoteLength, u'a');
    const QString emoji = QString::fromUtf8("😀"); // one character, two UTF-16 units
    const struct {
        QString in, out;
    } cases[] = {
        {"", "\"\""},
        {"a title", "\"a title\""},
        {"one\ntwo\r\nthree\tfour", "\"one\\ntwo\\r\\nthree\\tfour\""},
        {QString::fromUtf16(u"a\u2028b\u2029c\u0085d\0e", 9),
         "\"a\\u{2028}b\\u{2029}c\\u{0085}d\\u{0000}e\""},
        {"say \"done\" \\", "\"say \\\"done\\\" \\\\\""},
        {QString(QChar(0xD800)) + "x", "\"\uFFFDx\""},
        {full, '"' + full + '"'},
        {full + "b", '"' + full + "…\""},
        {full.left(logQuoteLength - 1) + emoji, '"' + full.left(logQuoteLength - 1) + emoji + '"'},
        {full.left(logQuoteLength - 1) + emoji + "b",
         '"' + full.left(logQuoteLength - 1) + emoji + "…\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quotedForLog(c.in, logQuoteLength), c.out) << c.in.left(20).toStdString();
}

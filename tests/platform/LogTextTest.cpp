/*
 * Pins down at compile time which types may become a LogMessage, and at run time what quoting and
 * joining produce. Outside text has one way in: quotedForLog turns it into a LogQuote, which
 * converts to a LogMessage, while literals and numbers join directly.
 */
#include "platform/log/LogText.h"

#include "GTestQtPrinters.h"

#include <QByteArray>
#include <QStringView>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

using platform::LogMessage;
using platform::LogQuote;
using platform::logQuoteLength;
using platform::quotedForLog;

// A log line takes outside text only through quotedForLog: no run-time text becomes a message,
// and nothing but quotedForLog makes a quote.
static_assert(!std::is_constructible_v<LogMessage, QString>);
static_assert(!std::is_constructible_v<LogMessage, const QString&>);
static_assert(!std::is_convertible_v<const QString&, LogMessage>);
static_assert(!std::is_constructible_v<LogMessage, std::string>);
static_assert(!std::is_constructible_v<LogMessage, const std::string&>);
// A string literal is an array and is accepted, as the joins below show; a plain pointer may hold
// run-time text and is refused.
static_assert(!std::is_constructible_v<LogMessage, const char*>);
static_assert(!std::is_constructible_v<LogMessage, QByteArray>);
static_assert(!std::is_constructible_v<LogMessage, QStringView>);
static_assert(!std::is_constructible_v<LogMessage, QChar>);
// Since int converts, a char could slip in by promotion unless it is ruled out separately.
static_assert(!std::is_constructible_v<LogMessage, char>);
static_assert(!std::is_constructible_v<LogQuote, QString>);
static_assert(std::is_convertible_v<LogQuote, LogMessage>);
static_assert(std::is_convertible_v<int, LogMessage>);

TEST(LogText, QuotesOnOneLineAndBounded) {
    const QString full(logQuoteLength, u'a');
    const QString emoji = QString::fromUtf8("😀"); // one character, two UTF-16 units
    // The bound counts characters, not UTF-16 units: logQuoteLength - 1 letters plus the emoji
    // make logQuoteLength + 1 units and still pass whole, while one more letter is replaced by an
    // ellipsis inside the quotes. A lone surrogate becomes U+FFFD.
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
        // Hangul fillers, a variation selector and the blank braille pattern draw as nothing.
        {QString::fromUtf16(u"Eve\u3164\u115F\uFE0F\u2800"),
         "\"Eve\\u{3164}\\u{115f}\\u{fe0f}\\u{2800}\""},
        {full, '"' + full + '"'},
        {full + "b", '"' + full + "…\""},
        {full.left(logQuoteLength - 1) + emoji, '"' + full.left(logQuoteLength - 1) + emoji + '"'},
        {full.left(logQuoteLength - 1) + emoji + "b",
         '"' + full.left(logQuoteLength - 1) + emoji + "…\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quotedForLog(c.in, logQuoteLength).text(), c.out) << c.in.left(20).toStdString();
}

TEST(LogText, MessagesJoinLiteralsQuotesAndNumbers) {
    // "Found " is wrapped in a LogMessage first because a bare literal plus 3 would be pointer
    // arithmetic and yield "nd ".
    const struct {
        LogMessage message;
        QString text;
    } cases[] = {
        {"", ""},
        {"Import \u2026 done", "Import \u2026 done"},
        {"Add " + quotedForLog("a\nb") + " to " + quotedForLog("c"), "Add \"a\\nb\" to \"c\""},
        {LogMessage("Found ") + 3 + " of " + qsizetype(-4) + ", " + 2.5 + " s, " + true,
         "Found 3 of -4, 2.5 s, true"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.message.text(), c.text);
}

/*
 * Checks Regex: its ICU-style escapes and Unicode classes, match ranges in UTF-16 units,
 * replacement templates, options and its cache of compiled patterns. A pattern that does not
 * compile throws nothing; it is logged and then matches nothing. The cache test uses that log line
 * to count compilations.
 */
#include "platform/text/Regex.h"
#include "platform/log/Logger.h"

#include "GTestQtPrinters.h"

#include <gtest/gtest.h>

using platform::Regex;

TEST(Regex, IcuEscapesAndUnicodeClasses) {
    const QString text = QString::fromUtf8("12\u202fmg of MÜLLER K");
    EXPECT_EQ(Regex("\\u202f").replaceAll(text, " "), QString::fromUtf8("12 mg of MÜLLER K"));
    EXPECT_TRUE(Regex("\\bMÜLLER K\\b").contains(text));
    EXPECT_TRUE(Regex("\\s").contains(QString::fromUtf8("a\u00a0b")));
    EXPECT_TRUE(Regex("müller", Regex::CaseInsensitive).contains(text));
}

TEST(Regex, MatchesCarryUtf16RangesOfEveryGroup) {
    // The emoji fills units 0 and 1, "12" units 2 and 3, the space unit 4, "345" units 5 to 7 and
    // the x unit 8.
    const auto matches = Regex("(\\d+)(x)?").matches(QString::fromUtf8("😀12 345x"));
    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(matches[0].start(), 2); // the emoji is two UTF-16 units
    EXPECT_EQ(matches[0].captured(1), "12");
    EXPECT_FALSE(matches[0].hasGroup(2));
    EXPECT_EQ(matches[1].captured(), "345x");
    EXPECT_EQ(matches[1].start(2), 8);
}

TEST(Regex, TemplatesWholeMatchAndOptions) {
    EXPECT_EQ(Regex("(\\w+)@(\\w+)").replaceAll("me@host you@there", "$2:$1"), "host:me there:you");
    // Without escaping, $1 in the template would name a group; escaped, it and the backslash are
    // inserted as they are.
    EXPECT_EQ(Regex("a").replaceAll("a", Regex::escapeTemplate("$1\\")), "$1\\");
    EXPECT_TRUE(Regex("10\\.\\d+").matchesWhole("10.1000"));
    EXPECT_FALSE(Regex("10\\.\\d+").matchesWhole("10.1000/x"));
    EXPECT_EQ(Regex("^x", Regex::MultiLine).matches("x\nx").size(), 2);
    EXPECT_TRUE(Regex("a.b", Regex::DotAll).contains("a\nb"));
    EXPECT_FALSE(Regex("a.b").contains("a\nb"));
}

TEST(Regex, EscapedTextMatchesLiterally) {
    const QString literal = "a+b (c) [d] $1 \\E ^.*?";
    EXPECT_TRUE(Regex(Regex::escape(literal)).matchesWhole(literal));
}

TEST(Regex, InvalidPatternIsLoggedAndMatchesNothing) {
    platform::LogCapture capture;
    const Regex broken("(unclosed[");
    EXPECT_FALSE(broken.isValid());
    EXPECT_TRUE(broken.matches("(unclosed[").isEmpty());
    EXPECT_FALSE(broken.matchesWhole("x"));
    // Since a broken pattern matches nothing, replacing with it returns the text unchanged.
    EXPECT_EQ(broken.replaceAll("text", "y"), "text");
    ASSERT_FALSE(capture.records().isEmpty());
    EXPECT_TRUE(capture.records().first().text.contains("(unclosed["));
}

TEST(Regex, CacheKeepsOnlyTheMostRecentlyUsedPatterns) {
    // The family name keeps the patterns of each call distinct from those before, so each of them
    // takes a new place in the cache.
    const auto compileNew = [](const char* family, qsizetype count) {
        for (qsizetype i = 0; i < count; ++i)
            (void)Regex(QString("cache-%1-%2").arg(family).arg(i));
    };
    // An invalid pattern is logged each time it is compiled: the log tells whether it was cached.
    platform::LogCapture capture;
    // Returns 1 when the pattern had to be compiled and 0 when it came from the cache; clearing
    // first leaves only this call's records.
    const auto compilesOf = [&](const QString& pattern) {
        capture.clear();
        (void)Regex(pattern);
        return capture.records().size();
    };
    const QString probe = "(cache-probe[";
    const qsizetype capacity = Regex::cacheCapacity;

    EXPECT_EQ(compilesOf(probe), 1);
    // The probe and capacity - 1 newer patterns just fill the cache, leaving the probe next to be
    // dropped. One more would push it out, as the c family does below.
    compileNew("a", capacity - 1);
    EXPECT_EQ(compilesOf(probe), 0); // the oldest entry, used again: now the newest
    compileNew("b", capacity - 1);
    EXPECT_EQ(compilesOf(probe), 0); // the a family went first
    EXPECT_EQ(Regex::cachedPatternCount(), capacity);
    compileNew("c", capacity);
    EXPECT_EQ(compilesOf(probe), 1);
    EXPECT_EQ(Regex::cachedPatternCount(), capacity);

    // A pattern that left the cache still works for whoever holds it.
    const Regex held("held-(\\d+)");
    // Pushes the held pattern out of the cache, so the match below depends on what the object
    // itself keeps.
    compileNew("d", capacity);
    EXPECT_EQ(held.firstMatch("a held-42")->captured(1), "42");
}

/*
 * Checks that formatting a range splits the runs where the format changes, joins neighbours of
 * equal format and leaves the characters alone.
 */
#include "basekit/AttributedString.h"

#include <QFont>

#include <gtest/gtest.h>

using basekit::AttributedString;

TEST(AttributedString, FormatsReplaceRangesAndMergeNeighbours) {
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    AttributedString text("chronic fatigue syndrome");
    text.setFormat(8, 7, bold);
    ASSERT_EQ(text.runs().size(), 3);
    EXPECT_EQ(text.runs()[1].text, "fatigue");
    EXPECT_EQ(text.formatAt(8), bold);
    EXPECT_EQ(text.formatAt(7), QTextCharFormat());
    // Characters 0 to 7 touch the bold run at 8 to 14, so three runs become two.
    text.setFormat(0, 8, bold);
    EXPECT_EQ(text.runs().size(), 2);
    EXPECT_EQ(text.runs()[0].text, "chronic fatigue");
    text.setFormat(20, 100, bold); // clipped to the end
    EXPECT_EQ(text.string(), "chronic fatigue syndrome");
    EXPECT_EQ(text.runs().last().text, "rome");
}

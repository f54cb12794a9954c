/*
 * Checks the helpers for lists, enumerations and character sets: counting, removing, stepping to
 * the next element and percent encoding. Stepping through a list answers an unknown element with
 * an empty optional, whereas next() ends the process for an enumerator that allCases() does not
 * list.
 */
#include "basekit/Collections.h"
#include "basekit/CharacterSet.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <array>

using namespace basekit;

namespace stepping {
enum class Colour { red, green, blue };
// Found through the argument's type, so it has to live in the enumeration's own namespace; the
// argument's value is not used.
constexpr std::array<Colour, 3> allCases(Colour) {
    return {Colour::red, Colour::green, Colour::blue};
}
enum class Single { only };
constexpr std::array<Single, 1> allCases(Single) {
    return {Single::only};
}
} // namespace stepping

TEST(Collections, CountsAndRemovals) {
    EXPECT_EQ(elementsAndCounts(QStringList{"a", "b", "a"}),
              (QHash<QString, qsizetype>{{"a", 2}, {"b", 1}}));
    EXPECT_TRUE(elementsAndCounts(QList<int>{}).isEmpty());

    EXPECT_EQ(removingItems(QList<int>{1, 2, 2, 3}, {2}), (QList<int>{1, 3}));
    EXPECT_EQ(removingItems(QList<int>{1, 1, 3}, {}), (QList<int>{1, 1, 3}));

    QList<int> list{1, 2, 1};
    // Only the first match goes, unlike removingItems(), which drops both 2s above.
    remove(list, 1);
    EXPECT_EQ(list, (QList<int>{2, 1}));
    remove(list, 7);
    EXPECT_EQ(list, (QList<int>{2, 1}));
}

TEST(Collections, SteppingThroughElements) {
    const QStringList xyz{"x", "y", "z"};
    EXPECT_EQ(itemAfter(xyz, "x"), "y");
    EXPECT_EQ(itemAfter(xyz, "z"), std::nullopt);
    EXPECT_EQ(itemAfter(xyz, "w"), std::nullopt);
    EXPECT_EQ(itemAfterWithWrapAround(xyz, "z"), "x");
    EXPECT_EQ(itemAfterWithWrapAround(xyz, "w"), std::nullopt);
    // With duplicates the first match decides: the answer is a, not b.
    EXPECT_EQ(itemAfter(QStringList{"x", "a", "x", "b"}, "x"), "a");
    EXPECT_EQ(itemAfterWithWrapAround(QStringList{"only"}, "only"), "only");

    EXPECT_EQ(safeIndex(xyz, 0), 1);
    EXPECT_EQ(safeIndex(xyz, 2), std::nullopt);
    EXPECT_EQ(indexAfterWithWrapAround(xyz, 2), 0);
}

TEST(Collections, NextCaseWrapsAround) {
    using stepping::Colour;
    EXPECT_EQ(next(Colour::red), Colour::green);
    EXPECT_EQ(next(Colour::blue), Colour::red);
    EXPECT_EQ(next(stepping::Single::only), stepping::Single::only);
    // This style starts the test program afresh for the death check instead of merely forking,
    // which is more reliable when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(next(static_cast<Colour>(9)), "Could not find 9 in allCases");
}

TEST(Collections, BracketSetsAndPercentEncoding) {
    for (const char32_t c : U"()[]{}") {
        // The range includes the literal's terminating zero, which is no bracket.
        if (c == 0) continue;
        EXPECT_TRUE(CharacterSet::brackets().contains(c));
        EXPECT_FALSE(CharacterSet::nonBrackets().contains(c));
    }
    EXPECT_FALSE(CharacterSet::brackets().contains(U'<'));
    EXPECT_TRUE(CharacterSet::nonBrackets().contains(U'\U0001F600'));
    EXPECT_EQ(addingPercentEncoding("f(x) [1]", CharacterSet::nonBrackets()), "f%28x%29 %5B1%5D");
    EXPECT_EQ(addingPercentEncoding(QString::fromUtf8("{é}"), CharacterSet::nonBrackets()),
              QString::fromUtf8("%7Bé%7D"));
    // Here é is not in the allowed set, so both of its UTF-8 bytes, C3 and A9, are encoded.
    EXPECT_EQ(addingPercentEncoding(QString::fromUtf8("aé"), CharacterSet("a")), "a%C3%A9");
}

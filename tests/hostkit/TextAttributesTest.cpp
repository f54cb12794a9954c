/*
 * Checks the character formats used for tags, separators and abstracts against the named and
 * system colours they are built from. The formats are made anew on each call, so a changed asset
 * colour shows at once.
 */
#include "hostkit/TextAttributes.h"

#include "deskkit/Colors.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

using namespace hostkit;

TEST(TextAttributes, TagStyles) {
    EXPECT_EQ(inactiveTag().foreground().color(), deskkit::assetColor("InactiveTagColor"));
    EXPECT_EQ(untagged().foreground().color(), deskkit::assetColor("UntaggedColor"));
    EXPECT_EQ(activeTag().foreground().color(), deskkit::systemOrange());
    EXPECT_TRUE(activeTag().font().bold());
    EXPECT_EQ(activeTag().font().pointSizeF(), 11);
    EXPECT_EQ(greySeparator().foreground().color(), deskkit::systemGrey());
    // A single property means the foreground is all this style sets; font and size come from the
    // surrounding text.
    EXPECT_EQ(greySeparator().properties().size(), 1);
}

TEST(TextAttributes, MissingNamedColoursGiveEmptyStyles) {
    // Asset colours are shared by the whole process, so they are saved here and put back below, or
    // later tests would run without them.
    const auto inactive = deskkit::assetColor("InactiveTagColor");
    const auto none = deskkit::assetColor("UntaggedColor");
    deskkit::setAssetColor("InactiveTagColor", std::nullopt);
    deskkit::setAssetColor("UntaggedColor", std::nullopt);
    EXPECT_TRUE(inactiveTag().properties().isEmpty());
    EXPECT_TRUE(untagged().properties().isEmpty());
    deskkit::setAssetColor("InactiveTagColor", inactive);
    deskkit::setAssetColor("UntaggedColor", none);
    EXPECT_FALSE(inactiveTag().properties().isEmpty());
}

TEST(TextAttributes, AbstractStylesCarryAFontOnlyWhenHelveticaIsInstalled) {
    // The expectation follows the machine, so the test holds with and without the font.
    const bool installed = QFontDatabase::families().contains("Helvetica", Qt::CaseInsensitive);
    EXPECT_EQ(abstractText().hasProperty(QTextFormat::FontFamilies), installed);
    EXPECT_EQ(abstractText().foreground().color(), deskkit::labelColor());

    const QTextCharFormat highlighted = highlightedAbstractText();
    EXPECT_EQ(highlighted.hasProperty(QTextFormat::FontFamilies), installed);
    EXPECT_EQ(highlighted.foreground().color(), QColor(Qt::white));
    EXPECT_EQ(highlighted.background().color(), deskkit::systemGreen());

    const QTextCharFormat link = sanitiseHighlightAttributes("https://example.org/a");
    EXPECT_EQ(link.anchorHref(), "https://example.org/a");
    // The link keeps its target but is coloured like ordinary text.
    EXPECT_EQ(link.foreground().color(), deskkit::labelColor());
}

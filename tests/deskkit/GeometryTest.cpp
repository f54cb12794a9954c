/*
 * Checks pure rectangle arithmetic with worked numbers: fitting an image into a view, turning a
 * view rectangle into image pixels, and naming, insetting and centring rectangles. View
 * coordinates have y growing upwards, so "top" means the larger y, while pixel rows count from the
 * top.
 */
#include "deskkit/Geometry.h"

#include <gtest/gtest.h>

using namespace deskkit;
using namespace deskkit::geometry;

// The view is 200 by 100. An image of 400 by 100 shrinks by 0.5 to 200 by 50 and sits at y = (100
// - 50) / 2 = 25. Scaled up, 50 by 40 grows by 2.5 to 125 by 100, and its x of 37.5 is expected as
// 38.
TEST(ImageViewGeometry, ShownRectangles) {
    const struct {
        QSizeF image;
        ImageScaling scaling;
        QRectF expected;
    } cases[] = {
        {{50, 40}, ImageScaling::proportionallyDown, {75, 30, 50, 40}},
        {{400, 100}, ImageScaling::proportionallyDown, {0, 25, 200, 50}},
        {{50, 40}, ImageScaling::proportionallyUpOrDown, {38, 0, 125, 100}},
        {{200, 100}, ImageScaling::proportionallyDown, {0, 0, 200, 100}}, // not smaller: s = 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaledImageRect(c.image, {200, 100}, c.scaling), c.expected) << c.image.width();
    EXPECT_EQ(scaledImageRect(std::nullopt, {200, 100}, ImageScaling::none), std::nullopt);
}

TEST(ImageViewGeometry, ViewRectanglesInImagePixels) {
    const QSizeF bounds(200, 100);
    const auto down = ImageScaling::proportionallyDown;
    EXPECT_EQ(rectInImageCoordinates({75, 30, 50, 40}, QSizeF(50, 40), QSize(50, 40), bounds, down),
              QRectF(0, 0, 50, 40));
    // The image covers x from 75 and y from 30, so this corner misses it.
    EXPECT_EQ(rectInImageCoordinates({0, 0, 20, 20}, QSizeF(50, 40), QSize(50, 40), bounds, down),
              std::nullopt);
    EXPECT_EQ(rectInImageCoordinates({0, 0, 20, 20}, std::nullopt, std::nullopt, bounds, down),
              std::nullopt);
    // The bottom half of a 400 by 100 image shown at half size, on a 800 by 200 pixel grid:
    // the y axis turns over, so it starts at row 100 from the top.
    EXPECT_EQ(
        rectInImageCoordinates({0, 25, 200, 25}, QSizeF(400, 100), QSize(800, 200), bounds, down),
        QRectF(0, 100, 800, 100));
    // Without a pixel size the result stays in view units, cut to the image and counted from its
    // corner: y from 0 to 50 meets the image from 25 to 50, a height of 25.
    EXPECT_EQ(rectInImageCoordinates({0, 0, 100, 50}, QSizeF(400, 100), std::nullopt, bounds, down),
              QRectF(0, 0, 100, 25));
}

TEST(Geometry, RectangleHelpers) {
    // Prints the two opposite corners, rounded: 0.4 + 10 gives 10 and 1.6 + 10 gives 12.
    EXPECT_EQ(description(QRectF(0.4, 1.6, 10, 10)), "0, 2; 10, 12");
    // The second point lies to the left, so the width stays negative; the corner helpers still
    // have to find the real left, x = 4.
    const QRectF r = rectFromPoints({10, 20}, {4, 30});
    EXPECT_EQ(r.width(), -6);
    EXPECT_EQ(r.height(), 10);
    EXPECT_EQ(bottomLeft(r), QPointF(4, 20));
    EXPECT_EQ(topLeft(r), QPointF(4, 30));
    EXPECT_EQ(topRight(r), QPointF(10, 30));
    EXPECT_EQ(bottomRight(r), QPointF(10, 20));
    EXPECT_EQ(insetTo({0, 0, 100, 50}, 40, 10), QRectF(30, 20, 40, 10));
    EXPECT_TRUE(insetTo({0, 0, 100, 50}, -1, 10).isNull());
    // The height of 8 is centred in 40 from y = 10, so y = 10 + 16 = 26. The x is 0 whatever the
    // rectangles hold.
    EXPECT_EQ(centredPoint({5, 10, 100, 40}, {99, 99, 1, 8}), QPointF(0, 26));
}

TEST(Geometry, CentredTextFallsBackToTheWholeRectWhenTooWide) {
    EXPECT_EQ(centredTextRect({300, 20}, {0, 0, 200, 100}), QRectF(0, 0, 200, 100));
    // Centres the height alone, (100 - 20) / 2 = 40, and keeps the full width of 200.
    EXPECT_EQ(centredTextRect({150, 20}, {10, 0, 200, 100}), QRectF(10, 40, 200, 20));
}

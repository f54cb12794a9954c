#include "deskkit/Geometry.h"
#include "basekit/AttributedString.h"
#include "deskkit/Images.h"

#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace deskkit;
using basekit::AttributedString;
using namespace deskkit::geometry;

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
    EXPECT_EQ(rectInImageCoordinates({0, 0, 20, 20}, QSizeF(50, 40), QSize(50, 40), bounds, down),
              std::nullopt);
    EXPECT_EQ(rectInImageCoordinates({0, 0, 20, 20}, std::nullopt, std::nullopt, bounds, down),
              std::nullopt);
    // The bottom half of a 400 by 100 image shown at half size, on a 800 by 200 pixel grid:
    // the y axis turns over, so it starts at row 100 from the top.
    EXPECT_EQ(
        rectInImageCoordinates({0, 25, 200, 25}, QSizeF(400, 100), QSize(800, 200), bounds, down),
        QRectF(0, 100, 800, 100));
    EXPECT_EQ(rectInImageCoordinates({0, 0, 100, 50}, QSizeF(400, 100), std::nullopt, bounds, down),
              QRectF(0, 0, 100, 25));
}

TEST(Geometry, RectangleHelpers) {
    EXPECT_EQ(description(QRectF(0.4, 1.6, 10, 10)), "0, 2; 10, 12");
    const QRectF r = rectFromPoints({10, 20}, {4, 30});
    EXPECT_EQ(r.width(), -6);
    EXPECT_EQ(r.height(), 10);
    EXPECT_EQ(bottomLeft(r), QPointF(4, 20));
    EXPECT_EQ(topLeft(r), QPointF(4, 30));
    EXPECT_EQ(topRight(r), QPointF(10, 30));
    EXPECT_EQ(bottomRight(r), QPointF(10, 20));
    EXPECT_EQ(insetTo({0, 0, 100, 50}, 40, 10), QRectF(30, 20, 40, 10));
    EXPECT_TRUE(insetTo({0, 0, 100, 50}, -1, 10).isNull());
    EXPECT_EQ(centredPoint({5, 10, 100, 40}, {99, 99, 1, 8}), QPointF(0, 26));
    EXPECT_EQ(centredFrame({40, 20}, {100, 100}), QRectF(80, 90, 40, 20));
}

TEST(Geometry, CentredTextFallsBackToTheWholeRectWhenTooWide) {
    EXPECT_EQ(centredTextRect({300, 20}, {0, 0, 200, 100}), QRectF(0, 0, 200, 100));
    EXPECT_EQ(centredTextRect({150, 20}, {10, 0, 200, 100}), QRectF(10, 40, 200, 20));
}

TEST(Images, TintOnlyTemplateIcons) {
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::black);
    const QIcon plain(pixmap);
    EXPECT_EQ(tinted(plain, Qt::red).cacheKey(), plain.cacheKey());

    QIcon mask(pixmap);
    mask.setIsMask(true);
    const QIcon red = tinted(mask, Qt::red);
    EXPECT_FALSE(red.isMask());
    EXPECT_EQ(red.pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::red));
}

TEST(Images, LoadingMeasuringCroppingAndEncoding) {
    EXPECT_EQ(pixelSize(QImage()), std::nullopt);
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    EXPECT_EQ(pixelSize(image), QSize(60, 30));
    EXPECT_EQ(crop(image, {50, 20, 20, 20})->size(), QSize(10, 10));
    EXPECT_EQ(crop(image, {100, 100, 5, 5}), std::nullopt);
    const auto jpeg = jpegData(image, 0.5f);
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(jpeg->startsWith("\xFF\xD8"));

    // A PNG under a JPEG name: only reading the bytes finds its real format.
    QTemporaryDir folder;
    const QString misnamed = folder.filePath("picture.jpg");
    image.save(misnamed, "PNG");
    EXPECT_EQ(imageFromFile(misnamed, true)->size(), QSize(60, 30));
    EXPECT_EQ(imageFromFile(folder.filePath("missing.png"), true), std::nullopt);

    EXPECT_EQ(appIcon(basekit::Bundle({}, {}, folder.path())), std::nullopt);
    image.save(folder.filePath("icon.png"));
    EXPECT_EQ(appIcon(basekit::Bundle({{"CFBundleIconFile", "icon"}}, {}, folder.path()))->size(),
              QSize(60, 30));
}

TEST(AttributedString, FormatsReplaceRangesAndMergeNeighbours) {
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    AttributedString text("chronic fatigue syndrome");
    text.setFormat(8, 7, bold);
    ASSERT_EQ(text.runs().size(), 3);
    EXPECT_EQ(text.runs()[1].text, "fatigue");
    EXPECT_EQ(text.formatAt(8), bold);
    EXPECT_EQ(text.formatAt(7), QTextCharFormat());
    text.setFormat(0, 8, bold);
    EXPECT_EQ(text.runs().size(), 2);
    EXPECT_EQ(text.runs()[0].text, "chronic fatigue");
    text.setFormat(20, 100, bold); // clipped to the end
    EXPECT_EQ(text.string(), "chronic fatigue syndrome");
    EXPECT_EQ(text.runs().last().text, "rome");
}

/*
 * Checks the image helpers on small pictures made in memory or saved to a temporary folder:
 * centring, tinting, measuring, cropping, JPEG encoding, loading and finding a bundle's icon.
 * Input that yields no image gives no value.
 */
#include "deskkit/Images.h"

#include "basekit/Bundle.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace deskkit;

TEST(Images, FrameCentredOnAPoint) {
    // Half of 40 by 20 is taken off the point: 100 - 20 = 80 and 100 - 10 = 90.
    EXPECT_EQ(centredFrame({40, 20}, {100, 100}), QRectF(80, 90, 40, 20));
}

TEST(Images, TintOnlyTemplateIcons) {
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::black);
    const QIcon plain(pixmap);
    // The same cache key shows that an icon not marked as a mask comes back untouched.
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
    // Only x from 50 to 60 and y from 20 to 30 lie inside the image, so the crop shrinks to 10 by
    // 10.
    EXPECT_EQ(crop(image, {50, 20, 20, 20})->size(), QSize(10, 10));
    EXPECT_EQ(crop(image, {100, 100, 5, 5}), std::nullopt);
    const auto jpeg = jpegData(image, 0.5f);
    ASSERT_TRUE(jpeg);
    // FF D8 is the marker that opens a JPEG stream.
    EXPECT_TRUE(jpeg->startsWith("\xFF\xD8"));

    // A PNG under a JPEG name: only reading the bytes finds its real format.
    QTemporaryDir folder;
    const QString misnamed = folder.filePath("picture.jpg");
    image.save(misnamed, "PNG");
    EXPECT_EQ(imageFromFile(misnamed, true)->size(), QSize(60, 30));
    EXPECT_EQ(imageFromFile(folder.filePath("missing.png"), true), std::nullopt);

    EXPECT_EQ(appIcon(basekit::Bundle({}, {}, folder.path())), std::nullopt);
    image.save(folder.filePath("icon.png"));
    // The bundle names its icon without an extension, and the PNG file is still found.
    EXPECT_EQ(appIcon(basekit::Bundle({{"CFBundleIconFile", "icon"}}, {}, folder.path()))->size(),
              QSize(60, 30));
}

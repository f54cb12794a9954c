#include "peerkit/NameImages.h"

#include <QApplication>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using peerkit::NameImages;

NameImages::Look look() {
    return {QApplication::font(),
            QSize(200, 20),
            Qt::AlignLeft | Qt::AlignVCenter,
            Qt::LeftToRight,
            2,
            96};
}

bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}

// A name is blank until its thread has drawn it, then the same image serves every ask: the box's
// size in device pixels, ink where the name is and nowhere for an empty one.
TEST(NameImages, ANameIsDrawnOnItsThreadThenKept) {
    NameImages names;
    QSignalSpy drawn(&names, &NameImages::drawn);
    const struct {
        QString name;
        bool ink;
    } cases[] = {
        {QStringLiteral("Lumetra Mac 1234ABCD"), true},
        {QStringLiteral("\u0915\u093F\u0924\u093E\u092C \u66F8\u5EAB \u0E2B\u0E49\u0E2D\u0E07"),
         true},
        {QString(), false},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(names.image(c.name, look()).isNull());
        ASSERT_TRUE(drawn.wait(10000));
        const QImage image = names.image(c.name, look());
        EXPECT_EQ(image.size(), QSize(400, 40));
        EXPECT_EQ(image.devicePixelRatio(), 2);
        EXPECT_EQ(hasInk(image), c.ink) << c.name.toStdString();
    }
    const qsizetype drawings = drawn.size();
    for (const auto& c : cases)
        EXPECT_FALSE(names.image(c.name, look()).isNull());
    QTest::qWait(50);
    EXPECT_EQ(drawn.size(), drawings); // nothing drawn again
}

// A name wider than its box is cut before its kept end (a peer's identity), which shows whole
// however wide the rest of the name draws.
TEST(NameImages, ANameIsCutBeforeItsKeptEnd) {
    const QFontMetrics metrics(QApplication::font());
    const QString identity = QStringLiteral(" (39297046)");
    const int width = metrics.horizontalAdvance(QStringLiteral("Lumetra Linux") + identity) + 4;
    const QString cut = QString(QChar(0x2026)) + identity;
    const struct {
        QString name;
        qsizetype keptEnd;
        QString ending;
    } cases[] = {
        {QStringLiteral("Lumetra Linux") + identity, identity.size(),
         QStringLiteral("Linux") + identity},
        {QString(64, QChar(0xFDFD)) + identity, identity.size(), cut},
        {QString(64, u'W') + identity, identity.size(), cut},
        {QString(64, u'W') + QStringLiteral(" 39297046"), 9, QStringLiteral("\u2026 39297046")},
        {QString(64, u'W') + identity, 0, QString(QChar(0x2026))},
    };
    for (const auto& c : cases) {
        const QString shown = NameImages::fitted(c.name, c.keptEnd, metrics, width);
        EXPECT_TRUE(shown.endsWith(c.ending)) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), width) << shown.toStdString();
    }
}

// A wrapped text is as large as its lines: a short one takes one line as wide as its ink, a long
// one breaks within the box's width, within a word too long for a line too, and a text of more
// lines than fit is cut at the box's height.
TEST(NameImages, AWrappedTextIsAsLargeAsItsLines) {
    NameImages names;
    NameImages::Look wrapped = look();
    wrapped.size = QSize(200, 100);
    wrapped.devicePixelRatio = 1;
    wrapped.wrapped = true;
    const auto drawn = [&](const QString& text) {
        QImage image;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                image = names.image(text, wrapped);
                return !image.isNull();
            },
            10000));
        return image;
    };
    const QImage line = drawn(QStringLiteral("Connect from Eve?"));
    const QImage word = drawn(QString(60, u'W'));
    const QImage words = drawn(QStringLiteral("Lumetra Linux 5F289AF4 ").repeated(3));
    const QImage many = drawn(QStringLiteral("Lumetra ").repeated(100));
    EXPECT_GT(line.width(), 0);
    EXPECT_LT(line.width(), 200);
    EXPECT_TRUE(hasInk(line));
    for (const QImage& image : {word, words}) {
        EXPECT_LE(image.width(), 200);
        EXPECT_GE(image.height(), 2 * line.height());
        EXPECT_LT(image.height(), 100);
        EXPECT_TRUE(hasInk(image));
    }
    EXPECT_LE(many.width(), 200);
    EXPECT_EQ(many.height(), 100);
}

// Far more names than may wait are asked at once: each is drawn as it is asked again after a
// drawing, as a repainted list asks, and none is lost.
TEST(NameImages, AFloodOfNamesIsDrawnAsTheListAsksAgain) {
    NameImages names;
    NameImages::Look small = look();
    small.size = QSize(60, 10); // all of them fit in what is kept
    small.devicePixelRatio = 1;
    QStringList flood;
    for (int i = 0; i < 10 * NameImages::maximumWaiting; ++i)
        flood << QStringLiteral("Spoof %1").arg(i);
    const auto allDrawn = [&] {
        bool all = true;
        for (const QString& name : flood)
            all = !names.image(name, small).isNull() && all;
        return all;
    };
    EXPECT_FALSE(allDrawn());
    EXPECT_TRUE(QTest::qWaitFor(allDrawn, 30000));
}

} // namespace

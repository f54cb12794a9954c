/*
 * Exercises the small view pieces one at a time, with no shared fixture. Icons are rendered to
 * images and compared by pixels or cache key, labels are measured against font metrics, and the
 * editor is reloaded from a source the test changes. The pop, shake and pulse effects act on how a
 * widget is painted, so the tests for shake and pulse also check that the widget's geometry stays
 * put. Timed steps run on the real event loop, which is why they wait with qWait or qWaitFor.
 */
#include "panekit/CapsuleView.h"
#include "panekit/ConfigurableTextEditor.h"
#include "panekit/IconLabelView.h"
#include "panekit/PopEffect.h"
#include "panekit/PulseEffect.h"
#include "panekit/ShakeEffect.h"
#include "panekit/SymbolIcon.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace panekit;

namespace {

QImage drawn(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage();
}

} // namespace

TEST(ViewKit, EverySymbolOfThePanesAndTheTransferWindowIsDrawnOwnWay) {
    // The picture for a name without a symbol serves as the reference: a listed name that came out
    // the same would have no drawing of its own.
    const QImage unknown = drawn(symbolIcon("no.such.symbol"));
    for (const char* name :
         {"doc.badge.arrow.up", "star", "plus", "minus", "arrow.right.square", "pencil", "trash",
          "personalhotspot", "personalhotspot.slash", "square.and.arrow.down",
          "square.and.arrow.up", "stop.circle", "ellipsis.circle", "arrow.clockwise",
          "checkmark.circle.fill", "questionmark", "desktopcomputer", "iphone"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(hasSymbol(name));
        const QImage image = drawn(symbolIcon(name));
        EXPECT_NE(image, unknown) << "drawn as the unknown symbol";
        // Size and format are taken from the image, since images that differ in these are unequal
        // whatever their pixels hold.
        QImage blank(image.size(), image.format());
        blank.fill(Qt::transparent);
        EXPECT_NE(image, blank) << "nothing drawn";
    }
    // The colour given is the one drawn.
    const QImage red = drawn(symbolIcon("circle", Qt::red));
    // One fully opaque pixel is enough; antialiased edges have a lower alpha and do not count.
    bool anyRed = false;
    for (int y = 0; y < red.height() && !anyRed; ++y)
        for (int x = 0; x < red.width() && !anyRed; ++x)
            anyRed = red.pixelColor(x, y).alpha() == 255 && red.pixelColor(x, y).red() == 255;
    EXPECT_TRUE(anyRed);
}

// A list paints the same icon on every row: it is drawn once and shared, scaled sizes and all.
TEST(ViewKit, ASymbolIsDrawnOncePerColour) {
    // Equal cache keys mean the same shared icon data, which comparing pixels could not tell from
    // a second drawing.
    EXPECT_EQ(symbolIcon("circle", Qt::red).cacheKey(), symbolIcon("circle", Qt::red).cacheKey());
    EXPECT_NE(symbolIcon("circle", Qt::red).cacheKey(), symbolIcon("circle", Qt::blue).cacheKey());
    EXPECT_NE(symbolIcon("circle", Qt::red).cacheKey(), symbolIcon("star", Qt::red).cacheKey());
}

TEST(ViewKit, CapsulesKeepTheirSizeAroundTheirLabel) {
    CapsuleView capsule("Preprint", Qt::blue);
    CapsuleView rectangle("Preprint", Qt::blue, CapsuleView::Shape::RoundedRectangle);
    const QSize text = capsule.fontMetrics().size(Qt::TextSingleLine, "Preprint");
    // The padding is added to the measured text: a text of 50 by 14 gives a capsule of 60 by 19
    // and a rounded rectangle of 58 by 19.
    EXPECT_EQ(capsule.sizeHint(), text + QSize(10, 5));
    EXPECT_EQ(rectangle.sizeHint(), text + QSize(8, 5));
    EXPECT_EQ(capsule.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);

    IconLabelView item("iphone", "Phone & more", Qt::gray);
    EXPECT_EQ(item.label().text(), "Phone & more");
    EXPECT_EQ(item.label().textFormat(), Qt::PlainText);
    EXPECT_EQ(item.icon().width(), 20);
}

TEST(ViewKit, ConfigurableTextEditorShowsItsSourceRunsActionsInOrderAndWritesNothingBack) {
    QString source = "first";
    QStringList ran;
    // The source is captured by reference, so the later assignment is what reload() reads.
    ConfigurableTextEditor editor([&] { return source; });
    editor.configured([&](QPlainTextEdit& view) { ran << "a:" + view.toPlainText(); })
        .configured([&](QPlainTextEdit& view) {
            ran << "b";
            view.setReadOnly(true);
        });
    EXPECT_EQ(editor.toPlainText(), "first");
    source = "second";
    editor.reload();
    // The first action already sees "second", so the new text is in place before the actions run.
    // An action run at registration would have left an extra entry here.
    EXPECT_EQ(ran, (QStringList{"a:second", "b"}));
    EXPECT_TRUE(editor.isReadOnly());

    // The second action made the editor read-only, and the keys below would be ignored without
    // this.
    editor.setReadOnly(false);
    QTest::keyClicks(&editor, "typed");
    EXPECT_EQ(source, "second");
}

TEST(ViewKit, PopShowsOnTheFirstAppearanceAndEveryFourthAfter) {
    QWidget widget;
    // The widget owns its graphics effect and deletes it, so the test does not.
    auto* effect = new PopEffect(widget, 1.2, 3, std::chrono::milliseconds(0));
    EXPECT_EQ(widget.graphicsEffect(), effect);
    QList<int> popped;
    int appearance = 0;
    QObject::connect(effect, &PopEffect::popped, [&] { popped << appearance; });
    // The loop counts in the outer variable because the popped handler records it by reference.
    // With 3 passed, three appearances go by between pops: 1, then 5, then 9.
    for (appearance = 1; appearance <= 9; ++appearance) {
        widget.show();
        // Lets the event loop run the zero-length wait before the widget is hidden; hidden sooner,
        // the appearance would not count.
        QTest::qWait(5);
        widget.hide();
    }
    EXPECT_EQ(popped, (QList<int>{1, 5, 9}));

    // An appearance shorter than the wait does not count: the next one still pops.
    QWidget other;
    auto* waiting = new PopEffect(other, 1.2, 3, std::chrono::milliseconds(50));
    int pops = 0;
    QObject::connect(waiting, &PopEffect::popped, [&] { ++pops; });
    other.show();
    other.hide();
    // Longer than the 50 ms wait, so a pop still pending after hide() would show up here.
    QTest::qWait(80);
    EXPECT_EQ(pops, 0);
    other.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pops == 1; }));
}

TEST(ViewKit, ShakeMovesThePictureSidewaysOnlyAndPulseRingsReachBeyondTheWidget) {
    ShakeEffect effect(10, 3);
    const struct {
        // The offsets fit 10 * sin(3 * pi * value): 1/6 gives sin(pi/2), so 10, and 0.5 gives
        // sin(3 * pi/2), so -10. Whole values end at rest.
        double value, offset;
    } cases[] = {{0, 0}, {1.0 / 6, 10}, {0.5, -10}, {1.0 / 3, 0}, {1, 0}};
    for (const auto& row : cases) {
        effect.setValue(row.value);
        EXPECT_NEAR(effect.offset(), row.offset, 1e-9) << row.value;
    }
    // Room for 10 on both sides: x goes from 0 to -10 and the width from 50 to 70, while the
    // height stays.
    EXPECT_EQ(effect.boundingRectFor(QRectF(0, 0, 50, 20)), QRectF(-10, 0, 70, 20));

    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* moved = new QLabel("Shaken", &row);
    layout->addWidget(moved);
    row.show();
    const QRect before = moved->geometry();
    ShakeEffect* shaking = shake(*moved, 0);
    // A second call with a new value reuses the effect and moves it towards that value instead of
    // installing another.
    EXPECT_EQ(shake(*moved, 2), shaking);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shaking->value() == 2; }));
    EXPECT_EQ(moved->geometry(), before);

    PulseEffect* rings = pulse(
        *moved,
        [](const QRectF& rect) {
            QPainterPath path;
            path.addEllipse(rect);
            return path;
        },
        Qt::cyan, 0.2);
    // A widget holds one graphics effect at a time, and setting a new one deletes the old, so the
    // shake pointer is not used from here on.
    EXPECT_EQ(moved->graphicsEffect(), rings);
    // At least 15 beyond each side of the 100 square: from -15 to 115, which is 130 across.
    EXPECT_TRUE(
        rings->boundingRectFor(QRectF(0, 0, 100, 100)).contains(QRectF(-15, -15, 130, 130)));
    const double start = rings->progress();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rings->progress() != start; }));
    EXPECT_EQ(moved->geometry(), before);
}

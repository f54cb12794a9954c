/*
 * Paints a line edit panel into an image with and without focus and compares the pixels: the base
 * style must show a difference, and the wrapping style must show none.
 */
#include "hostkit/NoFocusRingStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionFrame>

#include <gtest/gtest.h>

namespace {

QImage panel(const QStyle& style, bool focused) {
    QStyleOptionFrame option;
    option.rect = QRect(0, 0, 120, 28);
    option.palette = style.standardPalette();
    option.lineWidth = 1;
    option.state = QStyle::State_Enabled | QStyle::State_Sunken;
    if (focused) option.state |= QStyle::State_HasFocus;
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and without the fill two equal drawings could compare as
    // different.
    image.fill(Qt::white);
    QPainter painter(&image);
    style.drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter);
    return image;
}

} // namespace

TEST(NoFocusRingStyle, FocusedTextFieldsLookUnfocused) {
    QStyle* fusion = QStyleFactory::create("Fusion");
    ASSERT_NE(fusion, nullptr);
    EXPECT_NE(panel(*fusion, true), panel(*fusion, false)); // the base style draws a ring
    hostkit::NoFocusRingStyle style(fusion);                // takes ownership
    EXPECT_EQ(panel(style, true), panel(style, false));
}

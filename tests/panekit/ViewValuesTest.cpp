/*
 * Checks helpers that turn plain values into margins, key sequences, an HTML document and a label
 * showing such HTML. The document is compared as one whole string, so a change to its indentation
 * or line breaks fails the test too.
 */
#include "panekit/ViewValues.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

using namespace panekit;

TEST(ViewValues, EdgeInsetsAndKeyEquivalents) {
    EXPECT_EQ(edgeInsets(5, 2), QMargins(5, 2, 5, 2));
    EXPECT_EQ(keyEquivalent(7), QKeySequence(Qt::Key_7));
    EXPECT_EQ(keyEquivalent(0), QKeySequence(Qt::Key_0));
    // Only single digits have a key; other numbers give an empty sequence.
    EXPECT_TRUE(keyEquivalent(10).isEmpty());
    EXPECT_TRUE(keyEquivalent(-1).isEmpty());
}

TEST(ViewValues, HtmlDocumentCharacterForCharacter) {
    // Builds the expected text around the one part that varies, the rules after the font family.
    const auto document = [](const QString& rules) {
        return QStringLiteral("<!doctype html>\n <html>\n\t<head>\n\t  <style>\n\t\tbody {\n\t\t  "
                              "font-family: Inter;\n\t\t  ") +
               rules +
               QStringLiteral("\n\t\t}\n\t\ta {\n\t\t  color: darkcyan;\n\t\t}\n\t  "
                              "</style>\n\t</head>\n\t<body>\n\t  <p>A</p>\n\t</body>\n  </html>");
    };
    EXPECT_EQ(htmlDocument("<p>A</p>", "Inter", 13.0, "#333"),
              document("font-size: 13.0px;\n\t\t  color: #333;"));
    // Without a colour its line stays behind as bare indentation. With neither size nor colour,
    // one such blank line is left.
    EXPECT_EQ(htmlDocument("<p>A</p>", "Inter", 12.5, std::nullopt),
              document("font-size: 12.5px;\n\t\t  "));
    EXPECT_EQ(htmlDocument("<p>A</p>", "Inter"), document("\n\t\t  "));
}

TEST(ViewValues, HtmlTextParagraphsAndInvalidText) {
    // A break goes between paragraphs that touch; those already parted by a newline are left as
    // they are.
    EXPECT_TRUE(htmlDocument("<p>A</p><p>B</p>", "Inter").contains("<p>A</p><br><p>B</p>"));
    EXPECT_TRUE(htmlDocument("<p>A</p>\n<p>B</p>", "Inter").contains("<p>A</p>\n<p>B</p>"));

    const std::unique_ptr<QLabel> good(htmlText("<p>A</p><p>B</p>", "Inter"));
    EXPECT_EQ(good->textFormat(), Qt::RichText);
    const QChar lone(0xD800); // half of a surrogate pair
    const std::unique_ptr<QLabel> bad(htmlText(QString("<p>") + lone + "</p>", "Inter"));
    EXPECT_EQ(bad->text(), "Error with HTML");
    EXPECT_EQ(bad->textFormat(), Qt::PlainText);
}

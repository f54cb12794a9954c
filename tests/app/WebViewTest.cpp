#include "platform/desktop/WebView.h"
#include "platform/markdown/MarkdownRenderer.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

using platform::WebView;

// The character format at the first occurrence of the text in the view.
QTextCharFormat formatAt(WebView& view, const QString& text) {
    const QTextCursor found = view.document()->find(text);
    QTextCursor inside(view.document());
    inside.setPosition(found.selectionStart() + 1);
    return inside.charFormat();
}

TEST(MarkdownRenderer, GithubDialectWithRawHTMLKept) {
    EXPECT_EQ(platform::MarkdownRenderer::html("# Title\n\n- a\n- ~~b~~\n\n<mark>kept</mark> "
                                               "https://example.org"),
              "<h1>Title</h1>\n<ul>\n<li>a</li>\n<li><del>b</del></li>\n</ul>\n"
              "<p><mark>kept</mark> <a href=\"https://example.org\">https://example.org</a></p>\n");
    EXPECT_EQ(platform::MarkdownRenderer::html("| a |\n|---|\n| é |\n"),
              "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>é</td>\n"
              "</tr>\n</tbody>\n</table>\n");
    EXPECT_EQ(platform::MarkdownRenderer::html(""), "");
}

TEST(WebView, StyleRulesTooltipsAndNoFetches) {
    WebView view;
    view.loadHTML("<html><head><style>mark { background-color: #ffe566; }</style></head><body>"
                  "<p><mark>marked</mark> <span title=\"a hint\">hinted</span>"
                  "<img src=\"https://example.org/pixel.png\"></p></body></html>");
    EXPECT_EQ(formatAt(view, "marked").background().color(), QColor("#ffe566"));
    EXPECT_EQ(formatAt(view, "hinted").toolTip(), "a hint");
    EXPECT_TRUE(view.source().isEmpty());
}

TEST(WebView, FindsForwardsIgnoringCaseAndWraps) {
    WebView view;
    view.loadHTML("<p>Alpha beta ALPHA gamma</p>");
    ASSERT_TRUE(view.findText("alpha"));
    EXPECT_EQ(view.textCursor().selectionStart(), 0);
    ASSERT_TRUE(view.findText("alpha"));
    EXPECT_EQ(view.textCursor().selectionStart(), 11);
    ASSERT_TRUE(view.findText("alpha")); // wraps to the start
    EXPECT_EQ(view.textCursor().selectionStart(), 0);
    EXPECT_FALSE(view.findText("delta"));
    EXPECT_EQ(view.textCursor().selectionStart(), 0);
}

TEST(WebView, InPageLinksScrollOthersAreOnlyReported) {
    WebView view;
    view.resize(400, 200);
    QString html = "<p><a href=\"#end\">to the end</a> <a href=\"https://example.org\">out</a></p>";
    for (int i = 0; i < 200; ++i)
        html += "<p>filler line</p>";
    html += "<p><a name=\"end\"></a>the end</p>";
    view.loadHTML(html);
    view.show();
    QApplication::processEvents();
    QSignalSpy clicked(&view, &WebView::linkClicked);
    emit view.anchorClicked(QUrl("#end"));
    EXPECT_GT(view.scrollOffset(), 100);
    EXPECT_EQ(clicked.count(), 0);
    emit view.anchorClicked(QUrl("https://example.org"));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toUrl(), QUrl("https://example.org"));
    EXPECT_EQ(view.pageHTML(), html);
}

} // namespace

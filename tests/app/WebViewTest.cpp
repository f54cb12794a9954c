#include "PipeWatch.h"

#include "platform/desktop/WebView.h"
#include "platform/markdown/MarkdownRenderer.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using platform::WebView;
using testsupport::PipeWatch;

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

TEST(WebView, StyleRulesAndTooltips) {
    WebView view;
    view.loadHTML("<html><head><style>mark { background-color: #ffe566; }</style></head><body>"
                  "<p><mark>marked</mark> <span title=\"a hint\">hinted</span></p></body></html>");
    EXPECT_EQ(formatAt(view, "marked").background().color(), QColor("#ffe566"));
    EXPECT_EQ(formatAt(view, "hinted").toolTip(), "a hint");
}

// Whether the view, as drawn, shows any pure red pixel.
bool drawsRed(WebView& view) {
    const QImage drawn = view.grab().toImage();
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (drawn.pixel(x, y) == qRgb(255, 0, 0)) return true;
    return false;
}

TEST(WebView, DrawsNoImageOrStyleSheetWhateverItNames) {
    QTemporaryDir folder;
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(folder.filePath("red.png")));
    QFile sheet(folder.filePath("red.css"));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("p { background-color: #ff0000; }");
    sheet.close();
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    red.save(&png, "PNG");
    const QString image = folder.filePath("red.png");
    const QString imageURL = QUrl::fromLocalFile(image).toString();
    const QString sheetURL = QUrl::fromLocalFile(folder.filePath("red.css")).toString();
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path())); // where a relative name would be read

    const std::pair<const char*, QString> cases[] = {
        {"absolute path", "<img src=\"" + image + "\">"},
        {"file URL", "<img src=\"" + imageURL + "\">"},
        {"relative name", "<img src=\"red.png\">"},
        {"data URL", "<img src=\"data:image/png;base64," + png.data().toBase64() + "\">"},
        {"sized image", "<img src=\"" + image + "\" width=\"40\" height=\"40\">"},
        {"table background", "<table background=\"" + image + "\"><tr><td>cell</td></tr></table>"},
        {"style sheet", "<link rel=\"stylesheet\" href=\"" + sheetURL + "\"><p>styled</p>"},
        {"web image", "<img src=\"https://example.org/pixel.png\">"},
    };
    for (const auto& [name, body] : cases) {
        WebView view;
        view.resize(240, 160);
        view.loadHTML("<html><body><p>before</p>" + body + "</body></html>");
        EXPECT_FALSE(drawsRed(view)) << name;
    }
    // The check itself sees red when the page draws it.
    WebView painted;
    painted.resize(240, 160);
    painted.loadHTML("<p style=\"background-color: #ff0000\">red</p>");
    EXPECT_TRUE(drawsRed(painted));
    QDir::setCurrent(previous);
}

TEST(WebView, NamesOfPipesAndDevicesNeitherBlockNorExhaustMemory) {
    QTemporaryDir folder;
    const QString pipe = folder.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString pipeURL = QUrl::fromLocalFile(pipe).toString();
    for (const QString& name :
         {pipe, pipeURL, QStringLiteral("/dev/zero"), QStringLiteral("file:///dev/zero"),
          QStringLiteral("/dev/urandom")}) {
        bool freed = false;
        {
            PipeWatch watch(pipe);
            WebView view;
            view.loadHTML("<html><head><link rel=\"stylesheet\" href=\"" + name +
                          "\"></head><body><p>before</p><img src=\"" + name +
                          "\"><p>after</p></body></html>");
            EXPECT_TRUE(view.toPlainText().contains("after")) << name.toStdString();
            view.resize(200, 100);
            view.grab();
            freed = watch.freedAReader();
        }
        EXPECT_FALSE(freed) << name.toStdString();
    }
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

/*
 * Exercises the window that compares the texts of two PDFs, from the choice of sides to closing it
 * before its comparison has ended. Each test writes small PDFs into a temporary folder, describes
 * them as two sides (label, date, path) and builds a window from them. The texts are read in the
 * background and the result comes through the event loop, so tests that check it wait for the
 * window to finish first. A side without a path finishes the window at once, with a message. The
 * window's stored frame and divider are shared settings, cleared before each test.
 */
#include "TestPdf.h"
#include "TextPdf.h"

#include "app/detail/PDFDiffWindow.h"
#include "common/NotesTexts.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Logger.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

using app::PDFDiffWindow;

class PDFDiffWindowTest : public ::testing::Test {
protected:
    // The stored frame and divider outlive a window, so one left by an earlier test would change
    // where the divider starts here, and could make the check that a move stores it pass by
    // itself.
    void SetUp() override {
        platform::UserDefaults::standard().removeObject(common::settings::pdfDiffWindowFrame());
        platform::UserDefaults::standard().removeObject(common::settings::pdfDiffSplitView());
    }
    // A null label gives a side with no label at all, not an empty one. The path is set even when
    // it is empty, so the tests that need a side without a path build the Side themselves.
    PDFDiffWindow::Side side(const char* label, const QString& path,
                             std::optional<QDateTime> added = std::nullopt) {
        return {label ? std::optional<QString>(QString::fromUtf8(label)) : std::nullopt, added,
                path};
    }
    // Writes a PDF whose single page holds the lines and returns its path. The name is the file's
    // name in the folder, so the same name used twice in a test replaces the first file.
    QString pdf(const QString& name, const QList<QByteArray>& lines) {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(testsupport::writeFile(path, benchsupport::textPdf({lines})));
        return path;
    }
    // A window that has already finished is not waited for, since the spy sees just the signals
    // sent after it was made and would run into its 20 seconds. A failed ASSERT leaves this helper
    // but not the test that called it, which goes on with its own checks.
    static void waitFor(PDFDiffWindow& window) {
        QSignalSpy done(&window, &PDFDiffWindow::finished);
        if (!window.isFinished()) {
            ASSERT_TRUE(done.wait(20000));
        }
    }
    // Noon on the given day of May 2024: day(9) is newer than day(2).
    static QDateTime day(int d) { return QDateTime(QDate(2024, 5, d), QTime(12, 0)); }

    QTemporaryDir folder;
};

TEST_F(PDFDiffWindowTest, OlderPdfGoesLeftWithItsHeader) {
    const QString older = pdf("old.pdf", {"one two three"});
    const QString newer = pdf("new.pdf", {"one three four"});
    struct Case {
        const char* name;
        PDFDiffWindow::Side first;
        PDFDiffWindow::Side second;
        const char* leftLabel;
    };
    // The sides swap when the second is older, and a missing date counts as older than a given
    // one. With New on day 9 first and Old on day 2 second, Old moves left; with both on day 4, or
    // with no dates, the first side stays left.
    const QList<Case> cases = {
        {"dragged newer first", side("New", newer, day(9)), side("Old", older, day(2)), "Old"},
        {"dragged older first", side("Old", older, day(2)), side("New", newer, day(9)), "Old"},
        {"no dates keep the order", side("New", newer), side("Old", older), "New"},
        {"undated counts as oldest", side("New", newer, day(9)), side("Old", older), "Old"},
        {"equal dates keep the order", side("New", newer, day(4)), side("Old", older, day(4)),
         "New"},
    };
    for (const Case& c : cases) {
        PDFDiffWindow window(c.first, c.second);
        EXPECT_EQ(window.left().label, QString::fromUtf8(c.leftLabel)) << c.name;
        waitFor(window);
    }
    PDFDiffWindow window(side("New", newer, day(9)), side("Old", older, day(2)));
    waitFor(window);
    EXPECT_EQ(window.windowTitle(), "Compare PDFs");
    // The date follows the dot in the default locale's style, so just the part before it is
    // compared here.
    EXPECT_TRUE(window.leftHeader().text().startsWith("Old · "));
    EXPECT_EQ(window.leftTextView().toPlainText(), "one two three");
    EXPECT_EQ(window.rightTextView().toPlainText(), "one three four");
    EXPECT_TRUE(window.spinner().isHidden());
    EXPECT_TRUE(window.statusLabel().isHidden());
}

TEST_F(PDFDiffWindowTest, HeaderTextsWithTheDateInTheLocalesAbbreviatedStyle) {
    // The second argument is the fallback name, used when the side has no label; a side without a
    // date gets no dot either.
    EXPECT_EQ(PDFDiffWindow::headerText(side(nullptr, {}), "PDF 1"), "PDF 1");
    EXPECT_EQ(PDFDiffWindow::headerText(side("Preprint", {}), "PDF 2"), "Preprint");
    // Holds the default locale as it was. The default belongs to the whole process, so it is put
    // back after the loop; the checks inside are EXPECTs, which do not leave the test before that.
    const QLocale before;
    for (const auto& [locale, date] :
         {std::pair{"en_US", "May 7, 2024"}, std::pair{"en_GB", "7 May 2024"},
          std::pair{"de_DE", "07.05.2024"}}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        EXPECT_EQ(PDFDiffWindow::headerText(side(nullptr, {}, day(7)), "PDF 2"),
                  QStringLiteral("PDF 2 · ") + QString::fromLatin1(date))
            << locale;
    }
    QLocale::setDefault(before);
}

TEST_F(PDFDiffWindowTest, ALabelsMarkupShowsAsWritten) {
    const QString label = QStringLiteral("<img src=\"/dev/zero\"> <b>bold</b>");
    // Neither side has a path, so no comparison is started and there is nothing to wait for.
    // Reading /dev/zero never comes to an end: a header that loaded the image would hang the test.
    PDFDiffWindow window(PDFDiffWindow::Side{label, std::nullopt, std::nullopt},
                         PDFDiffWindow::Side{"B", std::nullopt, std::nullopt});
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.leftHeader().textFormat(), Qt::PlainText);
    EXPECT_EQ(window.leftHeader().text(), label);
    // The tooltip shows the same text, not its markup.
    QTextDocument tip;
    tip.setHtml(window.leftHeader().toolTip());
    EXPECT_EQ(tip.toPlainText(), label);
}

TEST_F(PDFDiffWindowTest, MessagesWhenTheComparisonCannotBeMade) {
    const QString text = pdf("text.pdf", {"words"});
    const QString scan = folder.filePath("scan.pdf");
    // A PDF with no line of text, as a scanned page has none: the file is there, but nothing can
    // be extracted from it.
    ASSERT_TRUE(testsupport::writeFile(scan, benchsupport::textPdf({{}})));
    platform::LogCapture capture;
    {
        // The missing path is noticed while the window is being made, so it is finished before the
        // event loop has run. The headers are filled in all the same.
        PDFDiffWindow missing(side("A", text),
                              PDFDiffWindow::Side{"B", std::nullopt, std::nullopt});
        EXPECT_TRUE(missing.isFinished());
        EXPECT_EQ(missing.statusLabel().text(), "One or both PDFs are not available on disk.");
        EXPECT_FALSE(missing.statusLabel().isHidden());
        EXPECT_TRUE(missing.spinner().isHidden());
        EXPECT_EQ(missing.rightHeader().text(), "B");
        EXPECT_TRUE(capture.contains("PDFDiff: \"One or both PDFs are not available on disk.\""));
    }
    PDFDiffWindow noText(side("A", text), side("B", scan));
    // The spinner shows while the texts are read; a quick reading may already be done (its
    // result then arrives before the window is made).
    EXPECT_EQ(noText.spinner().isHidden(), noText.isFinished());
    waitFor(noText);
    EXPECT_EQ(noText.statusLabel().text(), "Could not extract text from one or both PDFs.");
    EXPECT_TRUE(noText.spinner().isHidden());
    EXPECT_TRUE(noText.leftTextView().toPlainText().isEmpty());
}

TEST_F(PDFDiffWindowTest, DividerStartsInTheMiddleAndStaysWithinTheQuarters) {
    const QString a = pdf("a.pdf", {"a"});
    PDFDiffWindow window(side("A", a), side("B", a));
    window.resize(1000, 600);
    window.show();
    QApplication::processEvents();
    QList<int> sizes = window.splitter().sizes();
    EXPECT_LE(std::abs(sizes[0] - sizes[1]), 2);
    // setSizes does not send splitterMoved, which a user's drag does, so the test sends it itself
    // to let the window correct the sizes. If the two sizes add up to 1000, the left one is set to
    // 50 and must come back as at least 250.
    window.splitter().setSizes({50, sizes[0] + sizes[1] - 50});
    emit window.splitter().splitterMoved(50, 1);
    sizes = window.splitter().sizes();
    EXPECT_GE(sizes[0], (sizes[0] + sizes[1]) / 4);
    window.splitter().setSizes({sizes[0] + sizes[1] - 20, 20});
    emit window.splitter().splitterMoved(980, 1);
    sizes = window.splitter().sizes();
    EXPECT_GE(sizes[1], (sizes[0] + sizes[1]) / 4);
    // SetUp removed this setting, so a value here was stored by this window.
    EXPECT_TRUE(platform::UserDefaults::standard().data(common::settings::pdfDiffSplitView()));
    waitFor(window);
}

TEST_F(PDFDiffWindowTest, ClosingBeforeTheResultDropsIt) {
    QStringList many;
    for (int i = 0; i < 400; ++i)
        many << QStringLiteral("word%1 another").arg(i);
    QList<QByteArray> lines;
    for (const QString& line : many)
        lines << line.toLatin1();
    const QString a = pdf("a.pdf", lines);
    // Leaves out the first three lines, so this text starts at word3 and the two files differ.
    const QString b = pdf("b.pdf", lines.mid(3));
    auto window = std::make_unique<PDFDiffWindow>(side("A", a), side("B", b));
    // The result reaches the window only through the event loop, so it is still to come here.
    ASSERT_FALSE(window->isFinished());
    // The order matters: the window goes first, then the pool finishes its work, and the event
    // loop runs last, when a result meant for the closed window would be delivered.
    window.reset();
    QThreadPool::globalInstance()->waitForDone();
    // The result arrives for nobody: it must not touch the window that is gone (the address
    // sanitizer reports it if it does).
    QApplication::processEvents();
    // A window kept open gets its result the same way.
    PDFDiffWindow kept(side("A", a), side("B", b));
    waitFor(kept);
    EXPECT_TRUE(kept.leftTextView().toPlainText().startsWith("word0 another"));
}

} // namespace

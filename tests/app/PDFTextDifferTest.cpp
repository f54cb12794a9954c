#include "TestPdf.h"
#include "TextPdf.h"

#include "app/detail/PDFTextDiffer.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using app::PDFTextDiffer;

// The shaded stretches of a text, in order.
QStringList shaded(const basekit::AttributedString& text) {
    QStringList found;
    for (const auto& run : text.runs())
        if (run.format.hasProperty(QTextFormat::BackgroundBrush)) found << run.text;
    return found;
}

class PDFTextDifferTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QList<QList<QByteArray>>& pages) {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(testsupport::writeFile(path, benchsupport::textPdf(pages)));
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(PDFTextDifferTest, ComparesThePdfsTexts) {
    struct Case {
        const char* name;
        QList<QList<QByteArray>> left;
        QList<QList<QByteArray>> right;
        QStringList removed;
        QStringList inserted;
    };
    const QList<Case> cases = {
        {"identical",
         {{"Fatigue after exercise", "was measured."}, {"Page two."}},
         {{"Fatigue after exercise", "was measured."}, {"Page two."}},
         {},
         {}},
        {"hyphenated across a line",
         {{"the treat-", "ment works"}},
         {{"the treatment works"}},
         {},
         {}},
        {"accents fold away", {{"caf\xe9 na\xefve"}}, {{"cafe naive"}}, {}, {}},
        {"case and punctuation count",
         {{"Cafe naive"}},
         {{"cafe naive,"}},
         {"Cafe naive"},
         {"cafe naive,"}},
        {"three removed in a row",
         {{"one two three four five"}},
         {{"one five"}},
         {"two three four"},
         {}},
        {"a moved word", {{"alpha beta gamma"}}, {{"beta gamma alpha"}}, {"alpha"}, {"alpha"}},
    };
    for (const Case& c : cases) {
        const auto result = PDFTextDiffer::diff(write("l.pdf", c.left), write("r.pdf", c.right));
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(shaded(result->leftText), c.removed) << c.name;
        EXPECT_EQ(shaded(result->rightText), c.inserted) << c.name;
    }
    const auto same = PDFTextDiffer::diff(write("a.pdf", {{"Fatigue after", "exercise."}}),
                                          write("b.pdf", {{"Fatigue after", "exercise."}}));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->leftText.string(), "Fatigue after exercise.");
    EXPECT_EQ(same->rightText.string(), "Fatigue after exercise.");
}

TEST_F(PDFTextDifferTest, NoTextOrNoPdfGivesNothing) {
    const QString text = write("text.pdf", {{"some words"}});
    const QString scan = write("scan.pdf", {{}, {}});
    const QString notPdf = folder.filePath("page.pdf");
    QFile file(notPdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html>not a pdf</html>");
    file.close();
    EXPECT_FALSE(PDFTextDiffer::diff(text, scan));
    EXPECT_FALSE(PDFTextDiffer::diff(scan, text));
    EXPECT_FALSE(PDFTextDiffer::diff(text, notPdf));
    EXPECT_FALSE(PDFTextDiffer::diff(folder.filePath("missing.pdf"), text));
    // One page with text is enough.
    EXPECT_TRUE(PDFTextDiffer::diff(write("mixed.pdf", {{}, {"some words"}}), text));
}

TEST(PDFTextDifferText, NormalisesAndSplitsWords) {
    EXPECT_EQ(PDFTextDiffer::normalised(
                  QStringLiteral("r\u00e9sum\u00e9 co-\nop end-\u0020\nnext\nline")),
              "resume coop end-  next line");
    EXPECT_EQ(PDFTextDiffer::words(QStringLiteral("  a\tb\u00a0c  d\u2003e\u2028f ")),
              (QStringList{"a", "b", "c", "d", "e\u2028f"}));
    EXPECT_TRUE(PDFTextDiffer::words("").isEmpty());
}

TEST(PDFTextDifferText, ShadedStretchesKeepTheirInnerSpacesAndNotTheOuterOnes) {
    const auto text = PDFTextDiffer::attributedText({"a", "b", "c", "d", "e"},
                                                    {false, true, true, true, false}, Qt::red);
    EXPECT_EQ(text.string(), "a b c d e");
    ASSERT_EQ(text.runs().size(), 3);
    EXPECT_EQ(text.runs()[0].text, "a ");
    EXPECT_EQ(text.runs()[1].text, "b c d");
    EXPECT_EQ(text.runs()[1].format.background().color(), QColor(Qt::red));
    EXPECT_EQ(text.runs()[2].text, " e");
    for (int plain : {0, 2})
        EXPECT_FALSE(text.runs()[plain].format.hasProperty(QTextFormat::BackgroundBrush)) << plain;
    EXPECT_TRUE(PDFTextDiffer::attributedText({}, {}, Qt::red).isEmpty());
}

// The length of a longest common subsequence, by the plain table.
int lcsLength(const QStringList& a, const QStringList& b) {
    std::vector<std::vector<int>> table(size_t(a.size() + 1),
                                        std::vector<int>(size_t(b.size() + 1)));
    for (qsizetype i = 1; i <= a.size(); ++i)
        for (qsizetype j = 1; j <= b.size(); ++j)
            table[size_t(i)][size_t(j)] =
                a[i - 1] == b[j - 1]
                    ? table[size_t(i - 1)][size_t(j - 1)] + 1
                    : std::max(table[size_t(i - 1)][size_t(j)], table[size_t(i)][size_t(j - 1)]);
    return table[size_t(a.size())][size_t(b.size())];
}

TEST(PDFTextDifferText, RandomListsGetAShortestScript) {
    QRandomGenerator random(28);
    for (int round = 0; round < 400; ++round) {
        auto list = [&random] {
            QStringList words;
            const int length = int(random.bounded(0, 25));
            const int alphabet = int(random.bounded(1, 6));
            for (int i = 0; i < length; ++i)
                words << QString(QChar(u'a' + random.bounded(alphabet)));
            return words;
        };
        const QStringList a = list();
        const QStringList b = list();
        const auto marks = PDFTextDiffer::diffWords(a, b);
        QStringList keptA, keptB;
        int marked = 0;
        for (qsizetype i = 0; i < a.size(); ++i)
            marks.removed[size_t(i)] ? ++marked : (keptA << a[i], 0);
        for (qsizetype j = 0; j < b.size(); ++j)
            marks.inserted[size_t(j)] ? ++marked : (keptB << b[j], 0);
        ASSERT_EQ(marked, a.size() + b.size() - 2 * lcsLength(a, b))
            << (a.join("") + " / " + b.join("")).toStdString();
        ASSERT_EQ(keptA, keptB) << (a.join("") + " / " + b.join("")).toStdString();
    }
}

} // namespace

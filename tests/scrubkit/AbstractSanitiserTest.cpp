/*
 * Tests the cleanup of abstracts step by step and then chained. preProcess strips markup and
 * normalises characters, automaticallyReplace settles on one heading style and puts its headings
 * in capitals on lines of their own, and postProcess evens out the blank lines. The middle step
 * reports its decisions to the log, which the tests capture to see the style chosen and the order
 * of the replacements.
 */
#include "GTestQtPrinters.h"

#include "scrubkit/AbstractSanitiser.h"

#include "platform/log/Logger.h"

#include <gtest/gtest.h>

using scrubkit::AbstractSanitiser;

namespace {

const QString category = QStringLiteral("Abstract Sanitising");

} // namespace

TEST(HeadingReformatter, RewritesTheHeadingsOfTheFirstStyleThatFits) {
    struct Case {
        const char* text;
        const char* expected;
        const char* style;
    };
    const Case cases[] = {
        {"BACKGROUND: Tea is popular. METHODS: We asked people. RESULTS: Most liked it.",
         "\n\nBACKGROUND\nTea is popular.\n\nMETHODS\nWe asked people.\n\nRESULTS\nMost liked it.",
         "colons"},
        {"BACKGROUND Tea helps. METHODS We asked. RESULTS Yes.",
         "\n\nBACKGROUND\nTea helps.\n\nMETHODS\nWe asked.\n\nRESULTS\nYes.", "uppercase"},
        {"Background Tea helps. Methods We asked. Results Yes.",
         "\n\nBACKGROUND\nTea helps.\n\nMETHODS\nWe asked.\n\nRESULTS\nYes.",
         "inlineInitialCapitalised"},
        // Only the first match of each alternative counts; the one inside the longer heading
        // is dropped and the later "DESIGN: " stays.
        {"STUDY DESIGN: Survey. DESIGN: x.", "\n\nSTUDY DESIGN\nSurvey. DESIGN: x.", "colons"},
        {"Results and conclusions we found it.", "\n\nRESULTS AND CONCLUSIONS\nwe found it.",
         "inlineInitialCapitalised"},
        {"Editor's summary: Tea helps.", "\n\nEDITORS SUMMARY\nTea helps.", "colons"},
        {"Editor\u2019s summary: Tea helps.", "\n\nEDITORS SUMMARY\nTea helps.", "colons"},
        {"Background \u2013 text", "\n\nBACKGROUND\n\u2013 text", "inlineInitialCapitalised"},
        {"Tea was drunk. Methods: we asked.", "Tea was drunk.\n\nMETHODS\nwe asked.", "colons"},
        {"Background\u2014Tea helps.", "\n\nBACKGROUND\nTea helps.", "emdash"},
    };
    for (const Case& c : cases) {
        platform::LogCapture capture;
        EXPECT_EQ(AbstractSanitiser().automaticallyReplace(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expected))
            << c.text;
        // The text alone does not prove the style: the uppercase and the inlineInitialCapitalised
        // rows for tea give the same output, and only the log tells them apart.
        EXPECT_TRUE(capture.contains(QStringLiteral("Use %1 heading style").arg(c.style)))
            << c.text;
    }
}

TEST(HeadingReformatter, LogsDetectionCollectionAndReplacement) {
    platform::LogCapture capture;
    AbstractSanitiser().automaticallyReplace(
        "BACKGROUND: Tea is popular. METHODS: We asked people. RESULTS: Most liked it.");
    // The pairs are start and length in the original text: "BACKGROUND: " fills 0 to 11, the 15
    // characters of "Tea is popular." follow, and so " METHODS: " starts at 27. Replacement runs
    // from the last heading to the first, because changing an early one would shift the offsets of
    // those behind it. A range collected twice is still replaced only once.
    const QStringList expected = {
        "Found with colons at range {0, 12}",
        "Use colons heading style",
        "Collected \"BACKGROUND: \" \u2192 \"BACKGROUND\" at {0, 12}",
        "Collected \" METHODS: \" \u2192 \"METHODS\" at {27, 10}",
        "Collected \" METHODS: \" \u2192 \"METHODS\" at {27, 10}",
        "Collected \" RESULTS: \" \u2192 \"RESULTS\" at {53, 10}",
        "Collected \" RESULTS: \" \u2192 \"RESULTS\" at {53, 10}",
        "Replace \" RESULTS: \" with \"RESULTS\"",
        "Replace \" METHODS: \" with \"METHODS\"",
        "Replace \"BACKGROUND: \" with \"BACKGROUND\"",
    };
    EXPECT_EQ(capture.texts(category), expected);
}

// Styles that ignore case match by full case folding, so the plain search before each
// expression must fold the same way: "ß" is "ss" and "ſ" is "s" to them.
TEST(HeadingReformatter, HeadingsFoundThroughFullCaseFolding) {
    // Lowering the case of "Aßessment" letter by letter leaves the ß in place, so a plain search
    // for "assessment" would miss a heading that the expression finds.
    const std::pair<const char*, const char*> cases[] = {
        {"Aßessment: we looked.", "\n\nASSESSMENT\nwe looked."},
        {"Tea. Reſults: it helps.", "Tea.\n\nRESULTS\nit helps."},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(AbstractSanitiser().automaticallyReplace(QString::fromUtf8(text)),
                  QString::fromUtf8(expected))
            << text;
}

TEST(HeadingReformatter, TextWithoutHeadingsComesBackUnchangedAndUnlogged) {
    platform::LogCapture capture;
    const QString text = QStringLiteral("Tea was drunk by all twenty adults.");
    EXPECT_EQ(AbstractSanitiser().automaticallyReplace(text), text);
    EXPECT_EQ(AbstractSanitiser().automaticallyReplace(QString()), QString());
    // Neither call may announce a style, since one is logged only when a heading was found.
    EXPECT_TRUE(capture.texts(category).isEmpty());
}

TEST(AbstractCleanup, PreProcess) {
    // A closing paragraph or heading tag in small letters becomes a line break, and other tags
    // leave nothing behind. A leading "Abstract:" or "Summary." label is dropped, but the word
    // inside a sentence stays. When highlights come first, the text after "Abstract:" moves ahead
    // of them.
    const std::pair<const char*, const char*> cases[] = {
        {"<p>Abstract: BACKGROUND: Tea is popular.</p><p>METHODS: We asked people.</p>",
         "BACKGROUND: Tea is popular.\nMETHODS: We asked people.\n"},
        {"Highlights: Tea is liked.\nAbstract: Tea was tested.",
         "Tea was tested.\nHighlights: Tea is liked."},
        {"Summary. The caf\u00e9 was open (n = 12 %). Patient(s) came.",
         "The cafe was open (n = 12%). Patients came."},
        {"M\u00fcller's PATIENT(S)", "Muller's PATIENTs"},
        // Capital tags are not paragraph ends; they just vanish.
        {"<P>One.</P><h2>Two</h2><b>x</b>", "One.Two\nx"},
        {"An Abstract here", "An Abstract here"},
        {"1\u00c62 \u00bc patients9 data \uFB01ne \uFB02ow a\u22C5b\u25BAc\u202fd",
         "1\u00b12 - patients' data fine flow a.b\n\u2022c d"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(AbstractSanitiser::preProcess(QString::fromUtf8(text)),
                  QString::fromUtf8(expected))
            << text;
}

TEST(AbstractCleanup, PostProcess) {
    // A line break after a sentence grows to a blank line, one after a heading line stays single,
    // and longer runs shrink to one blank line. A bullet alone on its line is joined to the text
    // below it.
    const std::pair<const char*, const char*> cases[] = {
        {"\n\nBACKGROUND\nTea is popular.\n\nMETHODS\nWe asked people.\n",
         "BACKGROUND\nTea is popular.\n\nMETHODS\nWe asked people."},
        {"Tea.\n\u2022\nIt helps.", "Tea.\n\n\u2022 It helps."},
        {"In the USA\n\nwe ask.", "In the\n\n USA\nwe ask."},
        {"One.\n\n\n\nTwo.\n", "One.\n\nTwo."},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(AbstractSanitiser::postProcess(QString::fromUtf8(text)),
                  QString::fromUtf8(expected))
            << text;
}

TEST(AbstractCleanup, ThreeStepsInOrder) {
    struct Case {
        const char* text;
        const char* allSteps;
        const char* withoutReformatting;
    };
    // The last column skips the middle step, so the two results differ only by what the
    // reformatter did. In the last row "Patients" follows a full stop and is followed by a space,
    // which is enough for it to be set as an inline heading.
    const Case cases[] = {
        {"<p>Abstract: BACKGROUND: Tea is popular.</p><p>METHODS: We asked people.</p>",
         "BACKGROUND\nTea is popular.\n\nMETHODS\nWe asked people.",
         "BACKGROUND: Tea is popular.\n\nMETHODS: We asked people."},
        {"BACKGROUND: Tea is popular. METHODS: We asked people. RESULTS: Most liked it.",
         "BACKGROUND\nTea is popular.\n\nMETHODS\nWe asked people.\n\nRESULTS\nMost liked it.",
         "BACKGROUND: Tea is popular. METHODS: We asked people. RESULTS: Most liked it."},
        {"Highlights: Tea is liked.\nAbstract: Tea was tested.",
         "Tea was tested.\n\nHIGHLIGHTS\nTea is liked.",
         "Tea was tested.\n\nHighlights: Tea is liked."},
        {"Summary. The caf\u00e9 was open (n = 12 %). Patient(s) came.",
         "The cafe was open (n = 12%).\n\nPATIENTS\ncame.",
         "The cafe was open (n = 12%). Patients came."},
    };
    const AbstractSanitiser sanitiser;
    for (const Case& c : cases) {
        const QString cleaned = AbstractSanitiser::preProcess(QString::fromUtf8(c.text));
        EXPECT_EQ(AbstractSanitiser::postProcess(sanitiser.automaticallyReplace(cleaned)),
                  QString::fromUtf8(c.allSteps))
            << c.text;
        EXPECT_EQ(AbstractSanitiser::postProcess(cleaned), QString::fromUtf8(c.withoutReformatting))
            << c.text;
    }
}

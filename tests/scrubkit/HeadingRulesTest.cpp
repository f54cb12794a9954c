/*
 * Guards the table of heading rules and the functions that turn it into regular expressions. An
 * alternative from a row first goes through caseTransformed for a style, then pattern wraps it in
 * what that style expects around a heading, and Regex compiles the result with the style's
 * options. requiredText takes the same transformed alternative and yields a literal that a
 * matching text must contain, so that a plain search can come before the expression. The tests
 * check the table itself, the built patterns, what they match and that literal.
 */
#include "GTestQtPrinters.h"

#include "scrubkit/HeadingRules.h"

#include <gtest/gtest.h>

using namespace scrubkit;
using platform::Regex;

TEST(HeadingRules, TableHasItsRowsInRuleIndexOrder) {
    const QList<Heading>& rules = headingRules();
    // This stops the test on a wrong size, because the lookups below index up to row 146 and would
    // run past a shorter list.
    ASSERT_EQ(rules.size(), 147);
    qsizetype alternatives = 0;
    for (const Heading& heading : rules)
        alternatives += heading.regex.size();
    // There are 151 alternatives in 147 rows, so some rows hold more than one and a row index
    // cannot stand for an alternative.
    EXPECT_EQ(alternatives, 151);

    // "Rationale" labels both row 19 and row 33, so a label is no unique key; a row is identified
    // by its position, and inserting one shifts all that follow.
    const std::pair<int, const char*> labels[] = {
        {0, "Abstract"},
        {19, "Rationale"},
        {33, "Rationale"},
        {58, "Main Outcomes and Measures"},
        {59, "Main Outcome Measures"},
        {138, "Ethics and Dissemination"},
        {139, "Data Availability"},
        {140, "Patient and Public Contribution"},
        {146, "Abbreviations"},
    };
    for (const auto& [index, label] : labels)
        EXPECT_EQ(rules[index].label, QString::fromUtf8(label)) << index;
    EXPECT_EQ(rules[122].regex, QStringList{QString::fromUtf8("Editor['’]?s summary")});

    for (int index = 0; index < rules.size(); ++index) {
        // Row 58 is the only one that opts out of a style; a row added before it moves this index.
        const QList<HeadingStyle> expected =
            index == 58 ? QList<HeadingStyle>{HeadingStyle::noFollowingSpace}
                        : QList<HeadingStyle>{};
        EXPECT_EQ(rules[index].excludes, expected) << index;
    }
}

// Every alternative of every row finds its own heading, "<label>: " in the colon style; the few
// alternatives that do not spell their row's label have a heading of their own below. Matched
// with letter case, so that a wrong case in a row shows too.
TEST(HeadingRules, EveryAlternativeFindsItsHeading) {
    struct Sample {
        const char* label;
        qsizetype alternative;
        const char* heading;
    };
    const Sample samples[] = {
        {"Search/Synthesis Methods", 0, "Search Methods"},
        {"Search/Synthesis Methods", 1, "Synthesis Methods"},
        {"Patients and Methods", 0, "Patients and methods"},
        {"Subjects and Methods", 0, "Subjects and methods"},
        {"Methods and Materials", 0, "Materials & Methods"},
        {"Data Source and Study Setting", 0, "Data Sources and Study Setting"},
        {"Findings", 0, "Recent Findings"},
        {"Findings", 1, "Review Findings"},
        {"Authors summary/conclusions", 0, "Author’s conclusions"},
    };
    // Counts the samples that were applied. Without the check at the end, a sample whose label or
    // alternative index no longer fits the table would be passed over in silence.
    qsizetype used = 0;
    for (const Heading& row : headingRules()) {
        for (qsizetype index = 0; index < row.regex.size(); ++index) {
            QString heading = row.label;
            for (const Sample& sample : samples) {
                if (row.label == QString::fromUtf8(sample.label) && index == sample.alternative) {
                    heading = QString::fromUtf8(sample.heading);
                    ++used;
                }
            }
            const QString alternative = caseTransformed(row.regex[index], HeadingStyle::colons);
            const Regex regex(pattern(alternative, HeadingStyle::colons));
            // The whole heading must be consumed: "Background" becomes "\s*Background\s*:\s*",
            // which has to cover "Background: " to its last space. A row that matched only part of
            // its label would fail here.
            EXPECT_TRUE(regex.matchesWhole(heading + QStringLiteral(": ")))
                << row.label.toStdString() << " / " << alternative.toStdString() << " on "
                << heading.toStdString();
        }
    }
    EXPECT_EQ(used, qsizetype(std::size(samples))) << "a sample names no alternative";
}

// Changing letter case rewrites the text of an expression, so each result is compiled to show that
// its groups and escapes survived. The styles a row excludes are compiled as well, because the
// loop does not look at excludes.
TEST(HeadingRules, EveryAlternativeCompilesInEveryStyle) {
    for (const HeadingStyle style : allHeadingStyles)
        for (const Heading& heading : headingRules())
            for (const QString& alternative : heading.regex)
                EXPECT_TRUE(Regex(pattern(caseTransformed(alternative, style), style)).isValid())
                    << styleName(style).text().toStdString() << " " << alternative.toStdString();
}

TEST(HeadingRules, PatternsForAStyle) {
    struct Case {
        HeadingStyle style;
        const char* alternative;
        const char* pattern;
    };
    // Case is changed before the style's own parts are added, so the "\s" of the wrapping is never
    // turned into "\S". For inlineInitialCapitalised the first character is kept and the rest
    // lowered: "Study Objectives?" keeps its S, but "(Main )?" starts with a bracket, so its M
    // becomes small too.
    const Case cases[] = {
        {HeadingStyle::uppercase, "Objectives? (and|&|/) Aims?",
         "\\s*OBJECTIVES? (AND|&|/) AIMS?\\s+(?![A-Z]{2})"},
        {HeadingStyle::inlineInitialCapitalised, "(Main )?(M|m)ethods?",
         "(?<=\\.|^)\\s*(main )?(m|m)ethods?\\s+"},
        {HeadingStyle::inlineInitialCapitalised, "Study Objectives?",
         "(?<=\\.|^)\\s*Study objectives?\\s+"},
        {HeadingStyle::colons, "Conclusion(\\(s\\)|s)?", "\\s*Conclusion(\\(s\\)|s)?\\s*:\\s*"},
        {HeadingStyle::linefeeds, "Background", "\\s*Background\\s*[\\n|\\r]"},
        {HeadingStyle::emdash, "Background", "\\s*Background\u2014\\s*"},
        {HeadingStyle::endashWithSpace, "Background", "\\s*Background-\\s+"},
        {HeadingStyle::fullstopsCapitalised, "Study Design", "\\s*Study Design\\.\\s*"},
        {HeadingStyle::noFollowingSpace, "Methods", "\\s*Methods(?!-)(?!\\s)(?=[A-Z])"},
        {HeadingStyle::inlineUppercase, "Methods", "(?<=\\.|^)\\s*METHODS\\s+(?![A-Z]{2})"},
        {HeadingStyle::endashNoSpace, "Methods", "\\s*Methods-"},
    };
    for (const Case& c : cases) {
        const QString alternative = QString::fromUtf8(c.alternative);
        EXPECT_EQ(pattern(caseTransformed(alternative, c.style), c.style),
                  QString::fromUtf8(c.pattern))
            << styleName(c.style).text().toStdString();
    }
}

// What each style finds, compiled with its own options.
TEST(HeadingRules, StylesMatchTheirOwnKindOfHeading) {
    struct Case {
        HeadingStyle style;
        const char* alternative;
        const char* text;
        bool matches;
    };
    // The uppercase style refuses a heading followed by two more capitals: after "BACKGROUND " the
    // "AN" of "AND" blocks the match, while "Te" does not. The inline styles need a full stop or
    // the start of the text before the heading, so a line break alone is not enough. The bar in
    // the linefeeds class is an ordinary character there, which is why "Background|text" matches.
    const Case cases[] = {
        {HeadingStyle::colons, "Conclusion(\\(s\\)|s)?", "Done. CONCLUSIONS: yes", true},
        {HeadingStyle::linefeeds, "Background", "Background|text", true},
        {HeadingStyle::linefeeds, "Background", "background\ntext", true},
        {HeadingStyle::endashWithSpace, "Background", "Background- text", true},
        {HeadingStyle::endashWithSpace, "Background", "Background\u2013 text", false},
        {HeadingStyle::endashNoSpace, "Background", "Background\u2013text", false},
        {HeadingStyle::uppercase, "Methods", "Methods We asked", false},
        {HeadingStyle::uppercase, "Background", "BACKGROUND AND AIMS x", false},
        {HeadingStyle::uppercase, "Background", "BACKGROUND Tea", true},
        {HeadingStyle::inlineCapitalised, "Methods", "Results. Methods We did", true},
        {HeadingStyle::inlineCapitalised, "Methods", "Results\nMethods We did", false},
        {HeadingStyle::inlineCapitalised, "Methods", "Methods We did", true},
        {HeadingStyle::inlineInitialCapitalised, "(Main )?(M|m)ethods?", "Methods We did", false},
        {HeadingStyle::inlineInitialCapitalised, "(Main )?(M|m)ethods?", "main methods we", true},
        {HeadingStyle::noFollowingSpace, "Methods", "MethodsWe asked", true},
        {HeadingStyle::noFollowingSpace, "Methods", "Methods-We asked", false},
    };
    for (const Case& c : cases) {
        const QString alternative = QString::fromUtf8(c.alternative);
        // regexOptions decides whether letter case counts, so pattern and options must come from
        // the same style.
        const Regex regex(pattern(caseTransformed(alternative, c.style), c.style),
                          regexOptions(c.style));
        EXPECT_EQ(regex.contains(QString::fromUtf8(c.text)), c.matches)
            << styleName(c.style).text().toStdString() << " on " << c.text;
    }
}

TEST(HeadingRules, RequiredTextOfAnAlternative) {
    struct Case {
        HeadingStyle style;
        const char* alternative;
        const char* required;
    };
    // The result is the longest run of characters that each match must contain. In "Editor['’]?s
    // summary" the class splits the text into "editor" and "s summary", and the longer piece wins.
    // Optional parts do not count, so "Aims?" gives "aim"; escapes, classes and counted letters
    // end a run. Styles that ignore case get the literal in small letters, the others as
    // transformed.
    const Case cases[] = {
        {HeadingStyle::colons, "Background", "background"},
        {HeadingStyle::uppercase, "(Lay )?Summary", "SUMMARY"},
        {HeadingStyle::colons, "Aims?", "aim"},
        {HeadingStyle::colons, "Authors?['’]?s? (summary|conclusions?)", "author"},
        {HeadingStyle::colons, "Editor['’]?s summary", "s summary"},
        {HeadingStyle::inlineInitialCapitalised, "(Main )?(M|m)ethods?", "ethod"},
        {HeadingStyle::noFollowingSpace, "Conclusion(\\(s\\)|s)?", "Conclusion"},
        {HeadingStyle::colons, "Key (Take\\-Home )?(Message|Point)s?", "key "},
        {HeadingStyle::colons, "Tri\\.al Name", "al name"},
        {HeadingStyle::colons, "Stra[sß]e Name", "e name"},
        {HeadingStyle::colons, "Ab{123456}", "a"},
        {HeadingStyle::colons, "Methods|Results", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(requiredText(caseTransformed(QString::fromUtf8(c.alternative), c.style), c.style),
                  QString::fromUtf8(c.required))
            << styleName(c.style).text().toStdString() << " " << c.alternative;

    // Every expression of the table is spared on texts without its required text.
    for (const HeadingStyle style : allHeadingStyles)
        for (const Heading& heading : headingRules())
            for (const QString& alternative : heading.regex)
                EXPECT_FALSE(requiredText(caseTransformed(alternative, style), style).isEmpty())
                    << styleName(style).text().toStdString() << " " << alternative.toStdString();
}

/*
 * Holds the table of known section headings and turns each entry into a regular expression for a
 * given heading style. An alternative first goes through caseTransformed; pattern then sets it
 * between the style's lead-in and delimiter, while requiredText extracts a literal piece that must
 * occur in any match. regexOptions decides whether case counts, and requiredText follows that
 * choice by folding its result. The three must agree for each style, because callers use the
 * literal piece to skip expressions without running them. The table is built once, and a row's
 * position in it ranks equal matches.
 */
#include "scrubkit/HeadingRules.h"

#include "basekit/StringHelpers.h"
#include "platform/text/TextFold.h"

namespace scrubkit {

namespace {

using Rows = QList<Heading>;

// Alternatives are regular expression fragments, not plain text. With no excludes the row takes
// part in every style.
Heading row(const char* label, QStringList alternatives, QList<HeadingStyle> excludes = {}) {
    return {QString::fromUtf8(label), std::move(alternatives), std::move(excludes)};
}

// The table is grouped by abstract section; the order of the rows inside a section and of the
// sections in the list is the tie-break between two headings found at the same place.
struct RulesSections {
    Rows abstract{row("Abstract", {"Abstract"})};

    // Where the spaces around the connective carry a "?", forms such as "Background/Purpose" match
    // as well; rows with fixed spaces need "Aims / Objectives". A short row such as "Background"
    // may stand beside "Background and Aims", since the longer match wins at the same start,
    // whatever the row order.
    Rows background{
        row("Background and purpose", {"Background ?(and|&|/) ?purpose"}),
        row("Background and Objectives", {"Background ?(and|&|/) ?Objectives?"}),
        row("Aim and Methods", {"Aims? ?(and|&|/) ?Methods?"}),
        row("Objectives and Aims", {"Objectives? (and|&|/) Aims?"}),
        row("Aims and Objectives", {"Aims? (and|&|/) Objectives?"}),
        row("Background and Aims", {"Background (and|&|/) Aims?"}),
        row("Introduction and Background", {"Introduction (and|&|/) Background"}),
        row("Purpose and Methods", {"Purpose ?(and|&|/) ?Methods"}),
        row("Background", {"Background"}),
        row("Description", {"Description"}),
        row("Context", {"Context"}),
        row("Purpose of Review", {"Purpose of Review"}),
        row("Purpose", {"Purpose"}),
        row("Recent Advances", {"Recent Advances"}),
        row("Objective and Hypothesis", {"Objective (and|&|/) Hypothesis"}),
        row("Study Objectives", {"Study Objectives?"}),
        row("Study Objectives/Design", {"Study Objectives? ?(and|&|/) ?Design"}),
        row("Rationale and Objectives", {"Rationale and Objectives?"}),
        row("Rationale", {"Rationale"}),
        row("Objectives", {"Objectives?"}),
        row("Areas covered", {"Areas? covered"}),
        row("Research Questions", {"Research Questions?"}),
        row("Significance Statement", {"Significance Statement"}),
        row("General Significance", {"General Significance"}),
        row("Significance", {"Significance"}),
        row("Importance", {"Importance"}),
        row("Impact", {"Impact"}),
        row("Critical Issue", {"Critical Issue"}),
        row("Introduction and Importance", {"Introduction and Importance"}),
        row("Introduction and Objectives", {"Introduction ?(and|&|/) ?Objectives?"}),
        row("Introduction", {"Introduction"}),
        row("Aims", {"Aims?"}),
        row("Rationale", {"Rationale"}),
        row("Motivation", {"Motivation"}),
        row("Expert Opinion", {"Expert Opinion"}),
    };

    // Optional parts let one row cover several forms: "Case( Report)?s?" matches "Case", "Cases",
    // "Case Report" and "Case Reports".
    Rows caseReport{
        row("Case Presentation", {"Case Presentations?"}),
        row("Case Summary", {"Case Summar(y|ies)"}),
        row("Case Report", {"Case( Report)?s?"}),
    };

    // A row with two strings yields two expressions that share one rank. "(Main )?(M|m)ethods?"
    // also matches a bare "Methods", as the next row does; at equal start and length the earlier
    // row is kept.
    Rows methods{
        row("Search/Synthesis Methods", {"Search Methods", "Synthesis Methods"}),
        row("Methodology", {"Methodology"}),
        row("Materials and Results", {"Materials (and|&|/) Results?"}),
        row("Materials and Methods", {"Materials? (and|&|/) Methods"}),
        row("Approach and Results", {"Approach (and|&|/) Results?"}),
        row("Research Design and Methods", {"Research Design ?(and|&|/) ?Methods"}),
        row("Design and Methods", {"Design ?(and|&|/) ?Methods"}),
        row("Patients and Methods", {"Patients ?(and|&|/) ?methods"}),
        row("Subjects and Methods", {"Subjects ?(and|&|/) ?methods"}),
        row("Methods and Analysis", {"Methods ?(and|&|/) ?Analysis"}),
        row("Analysis", {"Analysis"}),
        row("Assessment", {"Assessment"}),
        row("Methods and Findings", {"Methods ?(and|&|/) ?Findings"}),
        row("Methods and Principal Findings", {"Methods ?(and|&|/) ?Principal Findings"}),
        row("Methods and Results", {"Methods ?(and|&|/) ?Results"}),
        row("Methods and Materials",
            {"Materials? ?(and|&|/) ?Methods?", "Methods? ?(and|&|/) ?Materials?"}),
        row("Main Methods", {"(Main )?(M|m)ethods?"}),
        row("Methods", {"Methods?"}),
        row("Procedures", {"Procedures"}),
        // Without a following space "Measures" would be found inside running words.
        row("Main Outcomes and Measures", {"Main Outcomes? ?(and|&|/)? ?Measures?"},
            {HeadingStyle::noFollowingSpace}),
        row("Main Outcome Measures", {"Main (Outcome )?Measures"}),
        row("Primary Outcome Measures", {"Primary Outcome Measures"}),
        row("Secondary Outcome Measures", {"Secondary Outcome Measures"}),
        row("Outcome Measures", {"Outcome Measures"}),
        row("Outcomes", {"Outcomes"}),
        row("Measures", {"Measures"}),
        row("Measurements and Main Results", {"Measurements (and|&|/) Main Results"}),
        row("Measurements", {"Measurements"}),
        row("Observations", {"Observations?"}),
        row("Statistical Analysis", {"Statistical Analysis"}),
        row("Statistical Tests", {"Statistical Tests"}),
        row("Field Strength/Sequence", {"Field Strength ?(and|&|/)? ?(Sequence)?"}),
    };

    // Some headings here also match a row of the methods section, such as "Analysis" or "Design
    // and Methods". With equal start and length the methods row wins, because that section comes
    // first in headingRules().
    Rows design{
        row("Design, Setting and Participants", {"Design,? Setting,? (and|&|/)? Participants"}),
        row("Study Design and Setting", {"Study Design (and|&|/) Setting"}),
        row("Design and Setting", {"Design (and|&|/) Setting"}),
        row("Study Design and Methods", {"Study Design (and|&|/) Methods"}),
        row("Study Design", {"Study Design"}),
        row("Design and Methods", {"Design (and|&|/) Methods"}),
        row("Design and Results", {"Design (and|&|/) Results"}),
        row("Design", {"Design"}),
        row("Setting", {"Settings?"}),
        row("Exposures", {"Exposures?"}),
        row("Risk of Bias", {"Risk of Bias"}),
        row("Intervention", {"Interventions?"}),
        row("Population", {"Population"}),
        row("Study Participants", {"(Study )?Participants?"}),
        row("Patients Or Subjects", {"Patients Or Subjects"}),
        row("Subjects and Interventions", {"Subjects (and|&|/) Interventions"}),
        row("Inclusion Criteria", {"Inclusion Criteria"}),
        row("Subjects", {"Subjects"}),
        row("Patients", {"Patients"}),
        row("Data Source and Study Setting", {"Data Sources (and|&|/) Study Setting"}),
        row("Data Sources", {"Data Sources?"}),
        row("Included Studies", {"Included Studies"}),
        row("Samples", {"Samples?"}),
        row("Data Extraction and Synthesis", {"Data Extraction (and|&|/) Synthesis"}),
        row("Data Extraction", {"(Data )?Extraction( of Data)?"}),
        row("Data Synthesis", {"(Data )?Synthesis( of Data)?"}),
        row("Data Analysis", {"(Data )?Analysis( of Data)?"}),
        row("Study Type", {"Study Type"}),
        row("Eligibility criteria for selecting studies",
            {"Eligibility criteria for selecting studies"}),
        row("Study Eligibility Criteria", {"(Study )?Eligibility Criteria"}),
        row("Study Selection", {"Study Selection"}),
        row("Classification of Evidence", {"(Classification|Level) of Evidence"}),
    };

    // "(Synthesis of )?Results?( Synthesis)?" covers plain "Results" too. The output is the same
    // whichever row wins, because the heading line is made from the matched text and not from the
    // label.
    Rows results{
        row("Key Findings", {"Key Findings"}),
        row("Key Content and Findings", {"Key Content (and|&|/) Findings"}),
        row("Key Results", {"Key Results"}),
        row("Synthesis of Results", {"(Synthesis of )?Results?( Synthesis)?"}),
        row("Results", {"Results?"}),
        row("Findings", {"Recent Findings", "Review Findings?", "Findings?"}),
        row("Main Outcomes and Results", {"Main Outcomes (and|&|/) Results"}),
        row("Results and Conclusion", {"Results? ?(and|&|/) ?Conclusions?"}),
        row("Main Body", {"Main Body"}),
    };

    Rows discussion{
        row("Discussion", {"Discussion"}),
        row("Discussion and Conclusion", {"Discussion (and|&|/) Conclusion"}),
        row("Limitations", {"Limitations?"}),
    };

    // The classes with two apostrophes accept the straight and the typographic form. In
    // "Conclusion(\\(s\\)|s)?" the escaped parentheses stand for a literal "(s)", so "Conclusion",
    // "Conclusions" and "Conclusion(s)" all match.
    Rows conclusions{
        row("Conclusions and Inferences", {"Conclusions? ?(and|&|/) ?Inferences?"}),
        row("Conclusions and Interpretation", {"Conclusions? ?(and|&|/) ?Interpretations?"}),
        row("Conclusions and Relevance", {"Conclusions? ?(and|&|/) ?Relevance"}),
        row("Authors summary/conclusions", {"Authors?['’]?s? (summary|conclusions?)"}),
        row("Conclusions", {"Conclusion(\\(s\\)|s)?"}),
        row("Interpretation", {"Interpretations?"}),
        row("Plain language summary", {"Plain (language|English) summary"}),
        row("Editor's summary", {"Editor['’]?s summary"}),
        row("Summary", {"(Lay )?Summary"}),
        row("Implications", {"(Clinical )?Implications?"}),
        row("Recommendations", {"Recommendations"}),
        row("Perspectives", {"Perspectives?"}),
        row("Areas of Agreement", {"Areas of Agreement"}),
        row("Areas of Controversy", {"Areas of Controversy"}),
        row("Growing Points", {"Growing Points"}),
        row("Highlights", {"(Research )?Highlights"}),
        row("Key Messages", {"Key (Take\\-Home )?(Message|Point)s?"}),
        row("New and Noteworthy", {"New ?(and|&|/) ?Noteworthy"}),
        row("Areas for Developing Research", {"Areas for Developing Research"}),
        row("Future Directions", {"Future Directions?"}),
        row("Policy Implications", {"Policy Implications"}),
        row("Systematic Review", {"Systematic Review"}),
        row("Evidence Review", {"Evidence Review"}),
    };

    Rows patientInvolvement{
        row("Patient and Public Contribution",
            {"Patient (and|or) Public (Contribution|Involvement)"}),
    };

    // Both groups are optional, so "Ethics", "Ethics/Dissemination" and "Ethics and Dissemination"
    // are matched by the one expression.
    Rows ethics{
        row("Ethics and Dissemination", {"Ethics( and |/)?(Dissemination)?"}),
        row("Data Availability", {"Data Availability"}),
    };

    // The plain "Registration" row also hits inside "Trial Registration Number", but its match
    // starts later and overlaps, so the fuller heading is kept. For "Numbers:" the expression
    // first tries "Number", fails at the delimiter and then takes "Numbers".
    Rows registration{
        row("Funding", {"(Primary )?Funding( Source)?"}),
        row("Study Registration", {"Study Registration( Number)?"}),
        row("Systematic Review Registration", {"Systematic Review Registration"}),
        row("Trial Registration Numbers",
            {"(Clinical )?Trials? Registration( ?(Number|Numbers))?"}),
        row("Registration", {"Registration( Number)?"}),
    };

    Rows abbreviations{row("Abbreviations", {"Abbreviations"})};
};

// The two pointers refer to string literals, which live as long as the program, so the struct can
// be returned by value.
struct StyleForm {
    const char16_t* before; // the template up to its placeholder
    const char16_t* after;  // the template after it
};

StyleForm form(HeadingStyle style) {
    switch (style) {
    case HeadingStyle::uppercase:
        // The lookahead refuses a heading that goes on in capitals: "METHODS We" matches, while in
        // "METHODS AND RESULTS" the "AN" after the space stops the short heading "METHODS".
        return {u"\\s*", u"\\s+(?![A-Z]{2})"};
    case HeadingStyle::linefeeds:
        // The second \\s* takes all following breaks at first and then gives one back, because the
        // class after it has to match a character.
        return {u"\\s*", u"\\s*[\\n|\\r]"};
    case HeadingStyle::colons:
        return {u"\\s*", u"\\s*:\\s*"};
    case HeadingStyle::emdash:
        return {u"\\s*", u"\u2014\\s*"};
    case HeadingStyle::endashWithSpace:
        // The character is the plain hyphen. The required space after it keeps compounds such as
        // "design-based" from counting as headings in this style.
        return {u"\\s*", u"-\\s+"};
    // The two styles share a delimiter and differ only in the letter case that caseTransformed
    // gives the heading.
    case HeadingStyle::fullstopsUppercase:
    case HeadingStyle::fullstopsCapitalised:
        return {u"\\s*", u"\\.\\s*"};
    case HeadingStyle::noFollowingSpace:
        // Lookaheads consume nothing, so in "MethodsWe" only "Methods" is replaced and "We" stays.
        // This depends on regexOptions keeping the style case-sensitive; otherwise [A-Z] would
        // accept any letter and headings would be found inside longer words.
        return {u"\\s*", u"(?!-)(?!\\s)(?=[A-Z])"};
    case HeadingStyle::inlineUppercase:
        // With no delimiter of its own, an inline heading must follow a full stop or open the
        // text. The lookbehind leaves that full stop outside the match, so the sentence before
        // keeps it.
        return {u"(?<=\\.|^)\\s*", u"\\s+(?![A-Z]{2})"};
    case HeadingStyle::inlineInitialCapitalised:
    case HeadingStyle::inlineCapitalised:
    case HeadingStyle::inlineCaseInsensitive:
        // These three differ only in case handling: patternBody recases the first, caseTransformed
        // the second, and regexOptions ignores case for the third.
        return {u"(?<=\\.|^)\\s*", u"\\s+"};
    case HeadingStyle::endashNoSpace:
        return {u"\\s*", u"-"};
    }
    // Reached only for a value that is no handled enumerator. As the switch has no default,
    // compilers can warn when a new style is left out.
    return {u"", u""};
}

} // namespace

platform::LogMessage styleName(HeadingStyle style) {
    switch (style) {
    case HeadingStyle::uppercase:
        return "uppercase";
    case HeadingStyle::linefeeds:
        return "linefeeds";
    case HeadingStyle::colons:
        return "colons";
    case HeadingStyle::emdash:
        return "emdash";
    case HeadingStyle::endashWithSpace:
        return "endashWithSpace";
    case HeadingStyle::fullstopsUppercase:
        return "fullstopsUppercase";
    case HeadingStyle::fullstopsCapitalised:
        return "fullstopsCapitalised";
    case HeadingStyle::noFollowingSpace:
        return "noFollowingSpace";
    case HeadingStyle::inlineUppercase:
        return "inlineUppercase";
    case HeadingStyle::inlineInitialCapitalised:
        return "inlineInitialCapitalised";
    case HeadingStyle::inlineCapitalised:
        return "inlineCapitalised";
    case HeadingStyle::inlineCaseInsensitive:
        return "inlineCaseInsensitive";
    case HeadingStyle::endashNoSpace:
        return "endashNoSpace";
    }
    return "";
}

const QList<Heading>& headingRules() {
    static const QList<Heading> rules = [] {
        const RulesSections sections;
        // Ethics is looked for before patient involvement, against the declaration order.
        QList<Heading> all;
        // The position in this combined list becomes the rule index, so moving a section or a row
        // changes which heading wins a tie. The rows are copied into the result before the local
        // sections object is destroyed.
        for (const Rows* section :
             {&sections.abstract, &sections.background, &sections.caseReport, &sections.methods,
              &sections.design, &sections.results, &sections.discussion, &sections.conclusions,
              &sections.ethics, &sections.patientInvolvement, &sections.registration,
              &sections.abbreviations})
            all += *section;
        return all;
    }();
    return rules;
}

// Recases the source of the expression itself, so "Methods?" becomes "METHODS?" and still has an
// optional last letter. The table must therefore stay free of letter escapes: upper-casing "\\s"
// would give "\\S", the opposite class. Escapes of punctuation are not affected.
QString caseTransformed(const QString& alternative, HeadingStyle style) {
    switch (style) {
    case HeadingStyle::uppercase:
    case HeadingStyle::fullstopsUppercase:
    case HeadingStyle::inlineUppercase:
        return alternative.toUpper();
    case HeadingStyle::fullstopsCapitalised:
    case HeadingStyle::inlineCapitalised:
        return basekit::capitalized(alternative);
    default:
        return alternative;
    }
}

namespace {

// The alternative as it stands between the style's parts of the pattern.
QString patternBody(const QString& alternative, HeadingStyle style) {
    if (style == HeadingStyle::inlineInitialCapitalised && !alternative.isEmpty())
        return alternative.left(1).toUpper() + alternative.mid(1).toLower();
    return alternative;
}

// A space counts as literal text, which lets a run span words, as in "Risk of Bias".
bool isPlainCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u' ';
}

bool isQuantifier(QChar c) {
    return c == u'?' || c == u'*' || c == u'+' || c == u'{';
}

// The longest run of letters, digits and spaces outside groups and classes whose last
// character no quantifier makes optional; empty when the body has a top-level alternation.
QString longestRequiredRun(const QString& body) {
    QString longest;
    QString run;
    const auto endRun = [&](bool quantified) {
        // The quantifier applies to the last character only, so "Aims?" leaves "Aim". "+" is
        // treated the same way; the result is then shorter than it could be but still part of
        // every match. After a group or class the run is empty and there is nothing to cut.
        if (quantified) run.chop(1);
        if (run.size() > longest.size()) longest = run;
        run.clear();
    };
    int depth = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c == u'\\') {
            // The escaped character is left out of the run instead of being decoded. That shortens
            // the result but cannot make it wrong.
            endRun(false);
            ++i; // the escaped character
        } else if (c == u'[') {
            endRun(false);
            // A backslash inside the class skips the next character, so an escaped "]" does not
            // end the class early.
            while (++i < body.size() && body.at(i) != u']')
                if (body.at(i) == u'\\') ++i;
        } else if (c == u'(') {
            // Text inside a group may be optional or one of several choices, so it cannot be
            // required. Nested groups only need counting, as nothing is collected below the top
            // level.
            if (depth == 0) endRun(false);
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth > 0) {
            continue;
        } else if (c == u'|') {
            // With a choice at the top level no single run is sure to occur. The empty result is
            // contained in any text, so the expression is then run without a shortcut.
            return {};
        } else if (isPlainCharacter(c)) {
            run += c;
        } else if (c == u'{') {
            endRun(true);
            // Skips the repeat bounds, whose digits would otherwise be collected as literal text.
            while (++i < body.size() && body.at(i) != u'}') {
            }
        } else {
            // Other punctuation ends the run without cutting it: in "Design,? Setting" the comma
            // closes "Design" whole, and the "?" after it meets an empty run.
            endRun(isQuantifier(c));
        }
    }
    // A run that reaches the end of the body has not been compared yet.
    endRun(false);
    return longest;
}

} // namespace

// For "Methods?" in the colons style this gives "\\s*Methods?\\s*:\\s*". The alternative must
// already be case-transformed, and it is inserted without a group: a "|" outside parentheses would
// split the whole pattern, so table rows keep choices in parentheses or in separate strings.
QString pattern(const QString& alternative, HeadingStyle style) {
    const StyleForm parts = form(style);
    return QString::fromUtf16(parts.before) + patternBody(alternative, style) +
           QString::fromUtf16(parts.after);
}

QString requiredText(const QString& alternative, HeadingStyle style) {
    const QString run = longestRequiredRun(patternBody(alternative, style));
    if (!(regexOptions(style) & platform::Regex::CaseInsensitive)) return run;
    // Must be the same fold that automaticallyReplace applies to the text, or the plain search
    // would miss headings the expression finds.
    return platform::TextFold::folded(run, platform::TextFold::CaseInsensitive);
}

platform::Regex::Options regexOptions(HeadingStyle style) {
    switch (style) {
    case HeadingStyle::linefeeds:
    case HeadingStyle::colons:
    case HeadingStyle::emdash:
    case HeadingStyle::endashWithSpace:
    case HeadingStyle::inlineCaseInsensitive:
    case HeadingStyle::endashNoSpace:
        return platform::Regex::CaseInsensitive;
    // For the remaining styles letter case is part of what marks a heading, and the [A-Z]
    // lookaheads in form() tell capitals from small letters only while case counts.
    default:
        return {};
    }
}

} // namespace scrubkit

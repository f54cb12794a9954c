#pragma once

#include "platform/log/LogText.h"
#include "platform/text/Regex.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace scrubkit {

// The ways a run-in heading can be set off from the text after it, in the order the
// reformatter tries them.
enum class HeadingStyle {
    uppercase,
    linefeeds,
    colons,
    emdash,
    endashWithSpace,
    fullstopsUppercase,
    fullstopsCapitalised,
    noFollowingSpace,
    inlineUppercase,
    inlineInitialCapitalised,
    inlineCapitalised,
    inlineCaseInsensitive,
    endashNoSpace,
};

inline constexpr std::array<HeadingStyle, 13> allHeadingStyles{
    HeadingStyle::uppercase,
    HeadingStyle::linefeeds,
    HeadingStyle::colons,
    HeadingStyle::emdash,
    HeadingStyle::endashWithSpace,
    HeadingStyle::fullstopsUppercase,
    HeadingStyle::fullstopsCapitalised,
    HeadingStyle::noFollowingSpace,
    HeadingStyle::inlineUppercase,
    HeadingStyle::inlineInitialCapitalised,
    HeadingStyle::inlineCapitalised,
    HeadingStyle::inlineCaseInsensitive,
    HeadingStyle::endashNoSpace,
};

// The case name, as the log lines print it ("colons").
platform::LogMessage styleName(HeadingStyle style);

// One row of the heading table. The label only names the row: the heading written into the
// abstract is always made from the matched text.
struct Heading {
    QString label;
    QStringList regex; // alternatives, each tried on its own
    QList<HeadingStyle> excludes;
};

// The 147 rows in rule-index order, built once per process.
const QList<Heading>& headingRules();

// The alternative as the style looks for it: upper-cased, capitalised or unchanged.
QString caseTransformed(const QString& alternative, HeadingStyle style);
// The regular expression for an already case-transformed alternative in a style.
QString pattern(const QString& alternative, HeadingStyle style);
platform::Regex::Options regexOptions(HeadingStyle style);
// A piece of text that every match of the alternative's pattern contains, folded as
// platform::TextFold::CaseInsensitive folds when the style ignores case; empty when the
// alternative has none. A text (folded alike) without it cannot match, so a plain search for it
// spares the expression's run over the many abstracts that have none of the table's headings.
QString requiredText(const QString& alternative, HeadingStyle style);

} // namespace scrubkit

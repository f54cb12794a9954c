/*
 * Finds which typographic style an abstract uses for its headings and rewrites the headings of
 * that style as separate lines. Styles are tried in the order of allHeadingStyles, and the first
 * with a single hit is used for the whole text. Detection and replacement walk the same compiled
 * list and skip an expression when the literal text it needs is absent. Replacement first collects
 * matches against the unchanged text, then drops overlapping ones, and only then edits, from the
 * end backwards.
 */
#include "scrubkit/AbstractSanitiser.h"

#include "basekit/StringHelpers.h"
#include "scrubkit/Loggers.h"

#include "platform/text/TextFold.h"

#include <algorithm>

namespace scrubkit {

namespace {

using platform::Regex;

// One table alternative compiled for one style.
struct CompiledAlternative {
    // Position of the row in headingRules(), shared by all alternatives of that row;
    // resolveOverlaps uses it as the last tie-break.
    int ruleIndex;
    QString alternative; // after the style's case transform
    Regex regex;
    QString required; // requiredText, searched for before the expression runs
};

// Every style's expressions are compiled once, on first use, and shared by all sanitisers.
const QList<CompiledAlternative>& compiledAlternatives(HeadingStyle style) {
    // A function-local static is initialised once even when several threads arrive together, and
    // the returned reference stays valid because the lists are never changed afterwards.
    static const auto all = [] {
        std::array<QList<CompiledAlternative>, allHeadingStyles.size()> byStyle;
        const QList<Heading>& rules = headingRules();
        for (const HeadingStyle style : allHeadingStyles) {
            // The enumerator's value is the array index, so the values in allHeadingStyles must
            // stay below the number of styles.
            auto& list = byStyle[static_cast<size_t>(style)];
            for (int index = 0; index < rules.size(); ++index) {
                if (rules[index].excludes.contains(style)) continue;
                for (const QString& alternative : rules[index].regex) {
                    const QString transformed = caseTransformed(alternative, style);
                    // The expression and its required text must come from the same transformed
                    // alternative. Otherwise an upper-case expression for "METHODS" would be
                    // skipped because "Methods" is not in the text.
                    list.append(
                        {index, transformed,
                         Regex(pattern(transformed, style), regexOptions(style) | Regex::Quiet),
                         requiredText(transformed, style)});
                }
            }
        }
        return byStyle;
    }();
    return all[static_cast<size_t>(style)];
}

platform::LogMessage rangeText(qsizetype start, qsizetype length) {
    return "{" + platform::LogMessage(start) + ", " + length + "}";
}

// A match that cuts a surrogate pair in two does not stand for text positions.
bool splitsCharacter(const QString& text, qsizetype position) {
    return position > 0 && position < text.size() && text.at(position - 1).isHighSurrogate() &&
           text.at(position).isLowSurrogate();
}

// Strips spaces and punctuation from both ends and upper-cases the rest, so " Methods: " gives
// "METHODS". Apostrophes go too ("Editor's summary" gives "EDITORS SUMMARY"), since the heading
// pattern in postProcess has no apostrophe among its characters.
QString headingFrom(const QString& matchedText) {
    qsizetype first = 0;
    qsizetype last = matchedText.size();
    const auto trimmable = [](QChar c) { return c.isSpace() || c.isPunct(); };
    while (first < last && trimmable(matchedText.at(first)))
        ++first;
    while (last > first && trimmable(matchedText.at(last - 1)))
        --last;
    QString heading = matchedText.mid(first, last - first);
    heading.remove(u'\'').remove(u'\u2019');
    return heading.toUpper();
}

QString withoutOuterLineBreaks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u'\n')
        ++first;
    while (last > first && text.at(last - 1) == u'\n')
        --last;
    return text.mid(first, last - first);
}

// What a style's required texts are searched in (the text, or its folded form where the style
// ignores case). Most abstracts hold few of the table's headings: a plain search for the text
// an expression needs costs far less than the expression's try at every position.
const QString& searchedText(HeadingStyle style, const QString& text, const QString& folded) {
    return regexOptions(style).testFlag(Regex::CaseInsensitive) ? folded : text;
}

} // namespace

// The text is folded once here and handed down, as every style that ignores case searches the same
// folded copy.
QString AbstractSanitiser::automaticallyReplace(const QString& text) const {
    const QString folded = platform::TextFold::folded(text, platform::TextFold::CaseInsensitive);
    for (const HeadingStyle style : allHeadingStyles) {
        if (detectHeadings(text, folded, style)) {
            log::abstract().log("Use " + styleName(style) + " heading style");
            return replaceHeadings(text, folded, style);
        }
    }
    return text;
}

bool AbstractSanitiser::detectHeadings(const QString& text, const QString& folded,
                                       HeadingStyle style) const {
    const QString& searched = searchedText(style, text, folded);
    for (const CompiledAlternative& entry : compiledAlternatives(style)) {
        if (!entry.regex.isValid()) {
            log::abstract().error(
                "Unable to form regex from " +
                platform::quotedForLog(entry.regex.pattern(), platform::logQuoteLength));
            log::abstract().error(
                "Unable to form regex: " +
                platform::quotedForLog(entry.alternative, platform::logQuoteLength));
            continue;
        }
        // The required text is part of whatever the expression can match, so leaving here loses no
        // heading.
        if (!searched.contains(entry.required)) continue;
        if (const auto match = entry.regex.firstMatch(text)) {
            log::abstract().log("Found with " + styleName(style) + " at range " +
                                rangeText(match->start(), match->length()));
            return true;
        }
    }
    return false;
}

// Each expression contributes only its first match; a later repeat of the same heading stays in
// the running text.
QString AbstractSanitiser::replaceHeadings(const QString& text, const QString& folded,
                                           HeadingStyle style) const {
    QList<HeadingMatch> collected;
    const QString& searched = searchedText(style, text, folded);
    for (const CompiledAlternative& entry : compiledAlternatives(style)) {
        if (!entry.regex.isValid()) {
            log::abstract().error(
                "Unable to form regex from " +
                platform::quotedForLog(entry.regex.pattern(), platform::logQuoteLength));
            continue;
        }
        if (!searched.contains(entry.required)) continue;
        const auto match = entry.regex.firstMatch(text);
        // Ranges are applied to UTF-16 positions, so one that starts or ends inside a surrogate
        // pair would leave half a character behind.
        if (!match || splitsCharacter(text, match->start()) || splitsCharacter(text, match->end()))
            continue;
        const QString matchedText = match->captured();
        const QString heading = headingFrom(matchedText);
        log::abstract().log("Collected " +
                            platform::quotedForLog(matchedText, platform::logQuoteLength) +
                            " \u2192 " + platform::quotedForLog(heading, platform::logQuoteLength) +
                            " at " + rangeText(match->start(), match->length()));
        // The range covers the style's delimiter and the spaces around it, so "Methods: We"
        // becomes "\n\nMETHODS\nWe" with no colon left over.
        collected.append({match->start(), match->length(), matchedText,
                          QStringLiteral("\n\n") + heading + u'\n', entry.ruleIndex});
    }

    QList<HeadingMatch> kept = resolveOverlaps(std::move(collected));
    std::stable_sort(kept.begin(), kept.end(), [](const HeadingMatch& a, const HeadingMatch& b) {
        return a.start > b.start;
    });

    // Later ranges go first, so every earlier range still points at the text it matched.
    QString result = text;
    for (const HeadingMatch& match : kept) {
        log::abstract().log("Replace " +
                            platform::quotedForLog(match.matchedText, platform::logQuoteLength) +
                            " with " +
                            platform::quotedForLog(withoutOuterLineBreaks(match.replacementText),
                                                   platform::logQuoteLength));
        result.replace(match.start, match.length, match.replacementText);
    }
    return result;
}

// Keeps a match only if it overlaps none already kept, so the sort order decides who wins:
// earliest start, then longest text, then lowest row. In "Materials and Methods: We" the long
// heading covers 0 to 23 and the "Methods" match, with its leading space, 13 to 23; the long one
// comes first and the short one is dropped.
QList<AbstractSanitiser::HeadingMatch>
AbstractSanitiser::resolveOverlaps(QList<HeadingMatch> matches) {
    std::stable_sort(matches.begin(), matches.end(),
                     [](const HeadingMatch& a, const HeadingMatch& b) {
                         if (a.start != b.start) return a.start < b.start;
                         const qsizetype lengthA = basekit::characterCount(a.matchedText);
                         const qsizetype lengthB = basekit::characterCount(b.matchedText);
                         if (lengthA != lengthB) return lengthA > lengthB;
                         return a.ruleIndex < b.ruleIndex;
                     });
    const auto overlaps = [](const HeadingMatch& a, const HeadingMatch& b) {
        if (a.length == 0 || b.length == 0) return false;
        // Ranges are half-open, so a match that starts exactly where another ends does not overlap
        // it and both are kept.
        return a.start < b.start + b.length && b.start < a.start + a.length;
    };
    QList<HeadingMatch> kept;
    for (const HeadingMatch& match : matches) {
        if (std::none_of(kept.cbegin(), kept.cend(),
                         [&](const HeadingMatch& other) { return overlaps(match, other); }))
            kept.append(match);
    }
    return kept;
}

} // namespace scrubkit

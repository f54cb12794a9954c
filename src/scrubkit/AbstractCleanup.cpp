/*
 * Rewrites abstract text before and after the heading step with chains of pattern and literal
 * replacements. Each replacement works on the result of the one before, so their order is part of
 * the behaviour. The first pass leaves plain text with line breaks where blocks ended; the last
 * evens out the breaks, including those around inserted heading lines.
 */
#include "scrubkit/AbstractSanitiser.h"

#include "basekit/StringHelpers.h"

namespace scrubkit {

namespace {

using platform::Regex;

QString withoutHTMLTags(const QString& text) {
    QString result = Regex(QStringLiteral("<(p|h[1-3])>")).replaceAll(text, {});
    // Closing block tags must become line breaks before the general tag pattern runs, which would
    // delete them without leaving a break.
    result = Regex(QStringLiteral("</(p|h[1-3])>")).replaceAll(result, QStringLiteral("\n"));
    return Regex(QStringLiteral("<[^>]+>")).replaceAll(result, {});
}

// Some pages put a highlights block in front of the abstract; it belongs after it.
QString movingHighlightsToEnd(const QString& text) {
    // The block reaches to the first following line that starts with an abstract label:
    // "Highlights\nA\nAbstract\nB" becomes "B\nHighlights\nA". Without such a line the text stays
    // as it is.
    static const Regex highlights(QStringLiteral("(?ims)^\\s*") +
                                  QStringLiteral("((?:Research\\s+)?Highlights\\b[:.]?\\s*.*?)") +
                                  QStringLiteral("(?:^|\\n)\\s*(?:Abstract|Summary)\\b[:.]?\\s*"));
    const auto match = highlights.firstMatch(text);
    if (!match || !match->hasGroup(1)) return text;
    const QString block = match->captured(1).trimmed();
    QString rest = text;
    rest.remove(match->start(), match->length());
    return rest.trimmed() + u'\n' + block;
}

QString withRepairedGlyphs(const QString& text) {
    QString result = text;
    result.replace(u'\u22C5', u'.')
        .replace(QStringLiteral("\u25BA"), QStringLiteral("\n\u2022"))
        .replace(QStringLiteral("\uFB01"), QStringLiteral("fi"))
        .replace(QStringLiteral("\uFB02"), QStringLiteral("fl"))
        .replace(u'\u00C6', u'\u00B1')
        .replace(u'\u00BC', u'-')
        .replace(QStringLiteral("s9"), QStringLiteral("s'"));
    return Regex(QStringLiteral("\\u202f")).replaceAll(result, QStringLiteral(" "));
}

} // namespace

QString AbstractSanitiser::preProcess(const QString& text) {
    QString result = withoutHTMLTags(text);
    // Matches only at the start of the text, so a label behind a highlights block survives for
    // movingHighlightsToEnd, which needs it as the block's end.
    result = Regex(QStringLiteral("^\\s*(Abstract|Summary)\\b[:.]?\\s*"), Regex::CaseInsensitive)
                 .replaceAll(result, {});
    result = movingHighlightsToEnd(result);
    result = basekit::folded(result, basekit::Folding::DiacriticInsensitive);
    result = withRepairedGlyphs(result);
    result.replace(QStringLiteral(" %"), QStringLiteral("%"));
    result.replace(QStringLiteral("(s)"), QStringLiteral("s"), Qt::CaseInsensitive);
    return result;
}

QString AbstractSanitiser::postProcess(const QString& text) {
    QString result =
        Regex(QStringLiteral("\\n\\u2022\\s*\\n")).replaceAll(text, QStringLiteral("\n\n\u2022 "));
    result = Regex(QStringLiteral("\\n+")).replaceAll(result, QStringLiteral("\n\n"));
    // The step above also put a blank line below each heading; this closes it again, so
    // "\n\nMETHODS\n\nWe" becomes "\n\nMETHODS\nWe".
    result = Regex(QStringLiteral("\\n*([A-Z ,:;&/\\-]{3,})\\n{2,}"))
                 .replaceAll(result, QStringLiteral("\n\n$1\n"));
    result = Regex(QStringLiteral("^\\n+")).replaceAll(result, {});
    return Regex(QStringLiteral("\\n+$")).replaceAll(result, {});
}

} // namespace scrubkit

/*
 * Finds meta elements, decodes HTML entities and turns address text into URLs and DOIs for the
 * page getters. Both metaElements overloads run through one template, so a head element and a
 * whole document are searched by the same rule. Decoding passes the text through the named table,
 * then the decimal and then the hexadecimal references. Only constant tables and patterns are
 * shared, so the functions can be called in any order. Nothing is caught here: a selector error
 * reaches the caller.
 */
#include "citekit/PageLookup.h"

#include "platform/text/Regex.h"

#include <array>
#include <utility>

namespace citekit {

namespace {

template <typename Root>
platform::HtmlElements metaElementsUnder(const Root& root, const QString& name,
                                         const std::optional<QString>& attribute) {
    for (const char* key : {"name", "property"}) {
        platform::HtmlElements list =
            root.select(QStringLiteral("meta[%1=%2]").arg(QLatin1String(key), name));
        // Narrowing comes before the emptiness test, so elements found by "name" that fail the
        // condition still let "property" be tried.
        if (attribute) list = list.select(QStringLiteral("meta[%1]").arg(*attribute));
        if (!list.isEmpty()) return list;
    }
    return {};
}

struct Entity {
    const char* text;
    char16_t replacement;
};

// Rows apply in order over the whole text. With the ampersand first, doubly escaped text is
// decoded in one call: "&amp;lt;" becomes "&lt;" and then "<".
constexpr std::array<Entity, 41> kEntities{{
    {"&amp;", u'&'},          {"&lt;", u'<'},         {"&gt;", u'>'},
    {"&quot;", u'"'},         {"&apos;", u'\''},      {"&#39;", u'\''},
    {"&nbsp;", u' '},         {"&ensp;", u' '},       {"&emsp;", u' '},
    {"&ndash;", u'\u2013'},   {"&mdash;", u'\u2014'}, {"&hellip;", u'\u2026'},
    {"&lsquo;", u'\u2018'},   {"&rsquo;", u'\u2019'}, {"&ldquo;", u'\u201C'},
    {"&rdquo;", u'\u201D'},   {"&times;", u'\u00D7'}, {"&divide;", u'\u00F7'},
    {"&plusmn;", u'\u00B1'},  {"&minus;", u'\u2212'}, {"&alpha;", u'\u03B1'},
    {"&beta;", u'\u03B2'},    {"&gamma;", u'\u03B3'}, {"&delta;", u'\u03B4'},
    {"&epsilon;", u'\u03B5'}, {"&zeta;", u'\u03B6'},  {"&eta;", u'\u03B7'},
    {"&theta;", u'\u03B8'},   {"&kappa;", u'\u03BA'}, {"&lambda;", u'\u03BB'},
    {"&mu;", u'\u03BC'},      {"&nu;", u'\u03BD'},    {"&xi;", u'\u03BE'},
    {"&pi;", u'\u03C0'},      {"&rho;", u'\u03C1'},   {"&sigma;", u'\u03C3'},
    {"&tau;", u'\u03C4'},     {"&phi;", u'\u03C6'},   {"&chi;", u'\u03C7'},
    {"&psi;", u'\u03C8'},     {"&omega;", u'\u03C9'},
}};

// Replaces each numeric reference whose digits name a Unicode scalar value other than U+0000,
// which would end the text for many readers of a title or abstract.
QString decodeNumeric(const QString& text, const platform::Regex& pattern, int base) {
    const QList<platform::Regex::Match> matches = pattern.matches(text);
    if (matches.isEmpty()) return text;
    QString result;
    qsizetype copied = 0;
    for (const auto& match : matches) {
        bool ok = false;
        const uint value = match.captured(1).toUInt(&ok, base);
        // A rejected reference, including one too large for the integer, does not advance the copy
        // position, so it is carried over literally with the text that follows.
        if (!ok || value == 0 || value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF))
            continue;
        result += QStringView(text).mid(copied, match.start() - copied);
        const char32_t scalar = value;
        // Going through UCS-4 turns a value above U+FFFF into a surrogate pair: 128512 becomes two
        // code units.
        result += QString::fromUcs4(&scalar, 1);
        copied = match.end();
    }
    result += QStringView(text).mid(copied);
    return result;
}

} // namespace

platform::HtmlElements metaElements(const platform::HtmlElement& root, const QString& name,
                                    const std::optional<QString>& attribute) {
    return metaElementsUnder(root, name, attribute);
}

platform::HtmlElements metaElements(const platform::HtmlDocument& root, const QString& name,
                                    const std::optional<QString>& attribute) {
    return metaElementsUnder(root, name, attribute);
}

QString decodingHTMLEntities(const QString& text) {
    if (!text.contains(u'&')) return text;
    QString result = text;
    for (const Entity& entity : kEntities)
        result.replace(QLatin1String(entity.text), QChar(entity.replacement));
    static const platform::Regex decimal(QStringLiteral("&#(\\d+);"));
    static const platform::Regex hexadecimal(QStringLiteral("&#[xX]([0-9a-fA-F]+);"));
    return decodeNumeric(decodeNumeric(result, decimal, 10), hexadecimal, 16);
}

std::optional<QString> doiFromURLString(const QString& text) {
    // The captured part starts at "10." right after a slash, somewhere behind "/doi":
    // "/doi/abs/10.1000/xyz" gives "10.1000/xyz".
    static const platform::Regex pattern(QStringLiteral("(?:.*/doi)(?:.*/)(10\\..*)"));
    const QList<platform::Regex::Match> matches = pattern.matches(text);
    if (matches.size() != 1 || !matches.first().hasGroup(1)) return std::nullopt;
    return matches.first().captured(1);
}

std::optional<QUrl> urlFromString(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    // Strict mode rejects malformed text instead of repairing it. Only the syntax is checked, so a
    // relative address is accepted too.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

} // namespace citekit

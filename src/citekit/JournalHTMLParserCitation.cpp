// Title, journal and author list of a journal page.

#include "citekit/JournalHTMLParser.h"

#include "basekit/StringHelpers.h"
#include "citekit/PageLookup.h"
#include "citekit/Preprints.h"
#include "citekit/PublisherHosts.h"
#include "platform/text/Regex.h"

namespace citekit {

namespace {

// White space runs and line feeds become one space.
QString foldedWhiteSpace(const QString& text) {
    // A run of any length collapses to one space, so a name broken over two lines in the markup
    // reads as one line. A run at the start or end also leaves one space.
    static const platform::Regex runs(QStringLiteral("[\\s\\n]+"));
    return runs.replaceAll(text, QStringLiteral(" "));
}

QString trailingWhiteSpaceRemoved(const QString& text) {
    static const platform::Regex trailing(QStringLiteral("\\s+$"));
    return trailing.replaceAll(text, QString());
}

QString joinedTwo(const QString& first, const QString& second) {
    // Both values go into one arg call, so a "%2" that happens to stand inside the first name is
    // not taken for a placeholder.
    return QStringLiteral("%1 and %2").arg(first, second);
}

// Reads one element whose content holds all authors, split at semicolons. "Smith J;Lee K;Wu P"
// gives "Smith J; Lee K; Wu P" in full and "Smith J et al" when abbreviated; two parts give "Smith
// J and Lee K".
std::optional<QString> authorListFromCombinedContent(const platform::HtmlElements& elements,
                                                     bool abbreviated) {
    const auto first = elements.first();
    if (!first) return std::nullopt;
    const QString content =
        trailingWhiteSpaceRemoved(foldedWhiteSpace(first->attribute(QStringLiteral("content"))));
    const QStringList parts = content.split(u';');
    if (!abbreviated) return parts.join(QStringLiteral("; "));
    if (parts.size() == 2) return joinedTwo(parts[0], parts[1]);
    // Splitting an empty string still yields one empty part, so parts[0] exists even when the
    // element has no content.
    return parts[0] + (parts.size() > 2 ? QStringLiteral(" et al") : QString());
}

// Reads one author per element, in page order. The short form keeps only surnames, so "Smith,
// John", "Lee, Kim" and "Wu, Pat" become "Smith et al".
std::optional<QString> authorListFromElements(const platform::HtmlElements& elements,
                                              bool abbreviated) {
    QStringList names;
    for (const auto& element : elements)
        names << foldedWhiteSpace(element.attribute(QStringLiteral("content")));
    if (!abbreviated) {
        const QString full = names.join(QStringLiteral("; "));
        // The joined text is empty only for no elements or for a single one without content; both
        // fall through to the checks below, which report absence.
        if (!full.isEmpty()) return full;
    }
    for (QString& name : names)
        name = name.section(u',', 0, 0);
    if (names.isEmpty()) return std::nullopt;
    if (names.size() == 2) return joinedTwo(names[0], names[1]);
    // Reporting absence rather than an empty string is what lets authors() go on to its next
    // source.
    if (names[0].isEmpty()) return std::nullopt;
    return names[0] + (names.size() > 2 ? QStringLiteral(" et al") : QString());
}

// The spans are expected to hold surnames already, so nothing is cut at a comma here. The caller
// rules out an empty list, which in full form would otherwise give an empty string instead of
// absence.
std::optional<QString> authorListFromSurnameSpans(const platform::HtmlElements& spans,
                                                  bool abbreviated) {
    QStringList names;
    for (const auto& span : spans)
        names << foldedWhiteSpace(span.text());
    if (!abbreviated) return names.join(QStringLiteral("; "));
    if (names.isEmpty()) return std::nullopt;
    if (names.size() == 2) return joinedTwo(names[0], names[1]);
    return names[0] + (names.size() > 2 ? QStringLiteral(" et al") : QString());
}

} // namespace

std::optional<QString> JournalHTMLParser::title() const {
    std::optional<QString> found;
    for (const char* name :
         {"citation_title", "dc.Title", "wkhealth_title", "dcterms.title", "og:title"}) {
        found = metaContent(QLatin1String(name));
        // The first name that is present wins, even if its content is empty; later names are only
        // for pages that lack the earlier ones.
        if (found) break;
    }
    if (!found) return std::nullopt;

    QString text = *found;
    // Each suffix needs its own entry, because a title ending in the longer one does not end in
    // the shorter one.
    for (const char* suffix : {" | Neurology Neuroimmunology & Neuroinflammation", " | Neurology"})
        text = basekit::deletingSuffix(text, QString::fromLatin1(suffix));
    text = decodingHTMLEntities(text);
    // Blanks around a line break go with it, so "A study \n  of sleep" becomes "A study of sleep";
    // runs of spaces within a line stay as they are.
    static const platform::Regex lineBreak(QStringLiteral("\\h*\\n\\h*"));
    text = lineBreak.replaceAll(text, QStringLiteral(" "));
    // A title equal to its own upper-case form is taken to be set in capitals and is lowered
    // before it is capitalized, which also lowers its acronyms. One lower-case letter is enough to
    // leave a title untouched.
    if (text == text.toUpper()) return basekit::capitalized(text.toLower());
    return text;
}

std::optional<QString> JournalHTMLParser::journal() const {
    const QString host = pageHost().value_or(QString());
    // A preprint host settles the name before any metadata is read.
    if (auto preprint = preprintNameForHost(host)) return preprint;

    if (const auto citationJournal = metaContent(QStringLiteral("citation_journal_title"))) {
        const QString& name = *citationJournal;
        // On this host the short name gets its family name in front: "Neuroscience" becomes
        // "Nature Neuroscience", while "Nature Medicine" already contains the word and stays.
        if (host == QLatin1String(hosts::nature) && !name.contains(QLatin1String("Nature")))
            return QStringLiteral("Nature ") + name;
        if (host == QLatin1String(hosts::lancet) && !name.contains(QLatin1String("Lancet")))
            return QStringLiteral("Lancet: ") + name;
        return preprintNameForJournal(name).value_or(name);
    }
    if (const auto wkJournal = metaContent(QStringLiteral("wkhealth_journal_title")))
        return preprintNameForJournal(wkJournal).value_or(*wkJournal);
    const auto siteName = metaContent(QStringLiteral("og:site_name"));
    // The site name is looked up as if it were a host; if that finds no preprint name, the site
    // name itself is the answer, or absence when the page has none.
    if (auto preprint = preprintNameForHost(siteName)) return preprint;
    return siteName;
}

std::optional<QString> JournalHTMLParser::authors(bool abbreviated) const {
    enum class Builder { Combined, Elements, CombinedWhenSingle };
    struct Source {
        const char* name;
        Builder builder;
        // When set, a source whose elements give no usable names hands over to the next one.
        // Otherwise its absent result is final, and the surname spans are not tried either.
        bool goOnWhenAbsent;
    };
    // Order is priority: the first name with elements on the page decides, apart from the entry
    // that may go on.
    static const Source sources[] = {
        {"citation_authors", Builder::Combined, false},
        {"citation_author", Builder::Elements, true},
        {"author", Builder::Elements, false},
        {"wkhealth_authors", Builder::CombinedWhenSingle, false},
        {"dc.Creator", Builder::Elements, false},
        {"dc.Contributor", Builder::Elements, false},
        {"DC.Contributor", Builder::Elements, false},
    };
    for (const Source& source : sources) {
        const auto list = metaList(QLatin1String(source.name));
        if (!list || list->isEmpty()) continue;
        // A single element of the CombinedWhenSingle source is read as a semicolon list, several
        // as one author each.
        const bool combined = source.builder == Builder::Combined ||
                              (source.builder == Builder::CombinedWhenSingle && list->count() == 1);
        auto names = combined ? authorListFromCombinedContent(*list, abbreviated)
                              : authorListFromElements(*list, abbreviated);
        if (names || !source.goOnWhenAbsent) return names;
    }

    const auto body = parsedHTMLDoc_.body();
    if (!body) return std::nullopt;
    try {
        // The selector compares the whole class attribute, so a span with a further class does not
        // match.
        const platform::HtmlElements spans =
            body->select(QStringLiteral("span[class=\"text surname\"]"));
        if (spans.isEmpty()) return std::nullopt;
        return authorListFromSurnameSpans(spans, abbreviated);
    } catch (const platform::HtmlError&) {
        return std::nullopt;
    }
}

} // namespace citekit

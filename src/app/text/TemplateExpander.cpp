/*
 * Turns a paper's fields into text by looking up each macro found in a template in one table of
 * small functions. expandTemplate gathers what those functions read into a MacroSource and calls
 * just the ones the template names, while templateMacroValues walks the same table and calls them
 * all. The functions take web addresses from PaperLinks, and authors, tags and the object link
 * from the helpers at the end. The table, its hash and the pattern are built on first use and then
 * only read, so nothing carries over from one paper to the next.
 */
#include "app/text/TemplateExpander.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/text/PaperLinks.h"

#include "basekit/DateFormatting.h"
#include "basekit/StringHelpers.h"
#include "common/ReferenceText.h"
#include "common/ReferenceURLs.h"
#include "platform/text/Regex.h"
#include "platform/text/TextFold.h"

namespace app {

namespace {

// Shared by encodedLink, which escapes these characters, and withoutBrackets, which drops them.
const QString brackets = QStringLiteral("()[]{}");

// Links go into Markdown, where brackets and parentheses would end the link early.
QString encodedLink(const QUrl& url) {
    QString text = url.toString(QUrl::FullyEncoded);
    QString encoded;
    encoded.reserve(text.size());
    for (const QChar c : text) {
        // "(" is U+0028 and becomes "%28". All six characters are ASCII, so two hex digits are
        // enough; toUpper turns "%5b" into "%5B".
        if (brackets.contains(c))
            encoded += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            encoded += c;
    }
    return encoded;
}

// A missing link gives empty text, so its macro disappears from the result instead of staying
// visible.
QString encodedLink(const std::optional<QUrl>& url) {
    return url ? encodedLink(*url) : QString();
}

QString withoutBrackets(QString text) {
    text.removeIf([](QChar c) { return brackets.contains(c); });
    return text;
}

// Matches include the braces, as the names in the table do, so the matched text serves as the
// lookup key. A new macro name must keep to these characters: "{{title}}" in lower case is not
// matched and stays in the text.
const platform::Regex& macroPattern() {
    static const platform::Regex pattern(QStringLiteral("\\{\\{[A-Z0-9_-]+\\}\\}"));
    return pattern;
}

// What every macro reads; a macro's value is made only when a template names it, since the notes
// page expands a template for each of hundreds of papers and most macros go unused.
struct MacroSource {
    // The paper and the search words are held by reference, so a source must not outlive the call
    // that made it.
    const Paper& paper;
    // Null when the paper has no supplementary data; every macro that reads it has to test first.
    const Supplementary* data;
    bool withTagList;
    const QStringList& highlighting;
    FieldText fields;

    QString markdown(const std::optional<QString>& text) const {
        return text ? common::highlightingWithMarkdown(*text, highlighting) : QString();
    }
    // One of the paper's own texts, which may have come from a web page or a PDF.
    QString field(const QString& text) const {
        return fields == FieldText::markdownSafe ? common::markdownSafe(text) : text;
    }
    QString field(const std::optional<QString>& text) const {
        return text ? field(*text) : QString();
    }
    std::optional<QString> doi() const { return data ? data->doi() : std::nullopt; }
    std::optional<QString> notes() const { return data ? data->notes() : std::nullopt; }
};

using MacroValue = QString (*)(const MacroSource&);

// The lambdas capture nothing, which lets them be stored as plain function pointers; whatever a
// macro needs must come through MacroSource. Adding an entry here is enough for both
// expandTemplate and templateMacroValues to know it.
const QList<std::pair<QString, MacroValue>>& macros() {
    static const QList<std::pair<QString, MacroValue>> table = {
        {QStringLiteral("{{JOURNAL}}"),
         [](const MacroSource& s) { return s.field(s.paper.journal()); }},
        {QStringLiteral("{{YEAR}}"),
         [](const MacroSource& s) {
             const std::optional<QDateTime> published = s.paper.publicationDate();
             return published ? basekit::yearString(*published) : QString();
         }},
        {QStringLiteral("{{DATE_ADDED}}"),
         [](const MacroSource& s) {
             const std::optional<QDateTime> added = s.paper.dateAdded();
             return added ? QStringLiteral("Added %1").arg(basekit::shortDateString(*added))
                          : QString();
         }},
        {QStringLiteral("{{DATE_READ}}"),
         [](const MacroSource& s) {
             const std::optional<QDateTime> read = s.paper.effectiveReadDate();
             return read ? basekit::shortDateAndTimeString(*read) : QString();
         }},
        {QStringLiteral("{{PREPRINT}}"),
         [](const MacroSource& s) {
             // Both sides are folded the same way, so "PREPRINT" or "préprint" anywhere in the
             // journal name counts.
             constexpr auto fold =
                 platform::TextFold::CaseInsensitive | platform::TextFold::DiacriticInsensitive;
             const std::optional<QString> journal = s.paper.journal();
             const bool preprint =
                 journal && platform::TextFold::folded(*journal, fold)
                                .contains(platform::TextFold::folded(u"Preprint", fold));
             // The blank belongs to the value: a template can put this macro right before the
             // title, and other papers get no stray blank.
             return preprint ? QStringLiteral("[Preprint] ") : QString();
         }},
        {QStringLiteral("{{OPEN_ACCESS}}"),
         [](const MacroSource& s) {
             // A paper without supplementary data is reported as "Paywall".
             return s.data && s.data->openAccess() ? QStringLiteral("Open Access")
                                                   : QStringLiteral("Paywall");
         }},
        {QStringLiteral("{{TITLE}}"),
         [](const MacroSource& s) {
             // The order matters. Highlighting works on the stored text, because after escaping a
             // search for "lt" could hit the inside of "&lt;". Brackets go last, so those brought
             // in by the earlier steps are removed as well.
             return withoutBrackets(s.field(s.markdown(s.paper.title())));
         }},
        {QStringLiteral("{{AUTHORS}}"),
         [](const MacroSource& s) { return s.field(s.paper.authors()); }},
        {QStringLiteral("{{ABBREVIATED_AUTHORS}}"),
         [](const MacroSource& s) { return s.field(abbreviatedAuthors(s.paper)); }},
        {QStringLiteral("{{ABSTRACT}}"),
         [](const MacroSource& s) {
             // Highlighted before escaping, as for the title, but brackets stay.
             return s.field(s.markdown(s.data ? s.data->abstract() : std::nullopt));
         }},
        {QStringLiteral("{{NOTES}}"), [](const MacroSource& s) { return s.markdown(s.notes()); }},
        {QStringLiteral("{{NOTES_ABSTRACT}}"),
         [](const MacroSource& s) {
             const std::optional<QString> details =
                 s.data ? s.data->abstractDetailsHTML() : std::nullopt;
             // Markdown reads everything up to a blank line after "<details>" as raw HTML: the
             // blank line lets the notes that follow be rendered.
             return details ? common::highlightingWithHTML(*details, s.highlighting) + u'\n'
                            : QString();
         }},
        {QStringLiteral("{{NOTES_TAG_LIST}}"),
         [](const MacroSource& s) {
             // With withTagList off the macro is still known, so it is replaced by nothing rather
             // than left standing in the text.
             return s.withTagList ? s.markdown(notesTagListHTML(s.paper)) : QString();
         }},
        {QStringLiteral("{{HASH_TAGS}}"),
         [](const MacroSource& s) { return s.field(hashTags(s.paper)); }},
        {QStringLiteral("{{URL}}"),
         [](const MacroSource& s) { return encodedLink(s.paper.url()); }},
        {QStringLiteral("{{S4ME}}"),
         [](const MacroSource& s) {
             const std::optional<QString> notes = s.notes();
             const std::optional<QString> forumLink =
                 notes ? common::initialS4MEMarkdownLink(*notes) : std::nullopt;
             // A link found in the notes goes in untouched; only the paper's own URL passes
             // through encodedLink.
             return forumLink ? *forumLink : encodedLink(s.paper.url());
         }},
        {QStringLiteral("{{PDF_URL}}"),
         [](const MacroSource& s) { return encodedLink(s.paper.pdfURL()); }},
        {QStringLiteral("{{PMC_URL}}"),
         [](const MacroSource& s) { return encodedLink(pmcPDFURL(s.paper)); }},
        {QStringLiteral("{{PDF_PMC_URL}}"),
         [](const MacroSource& s) { return encodedLink(preferredPDFURL(s.paper)); }},
        {QStringLiteral("{{PDF_SCI-HUB_URL}}"),
         [](const MacroSource& s) { return encodedLink(sciHubPDFURL(s.paper)); }},
        {QStringLiteral("{{INTERNAL_URL}}"),
         [](const MacroSource& s) { return internalObjectURL(s.paper).value_or(QString()); }},
        {QStringLiteral("{{RATING}}"),
         [](const MacroSource& s) {
             // A rating of 3 gives three stars. A negative rating counts as zero, and so yields
             // empty text.
             return s.data ? QString(qMax<qint16>(s.data->rating(), 0), QChar(0x2605)) : QString();
         }},
        {QStringLiteral("{{DOI}}"), [](const MacroSource& s) { return s.field(s.doi()); }},
        {QStringLiteral("{{DOI_URL}}"),
         [](const MacroSource& s) {
             const std::optional<QString> doi = s.doi();
             // doi() hands an empty DOI through, unlike the helper in PaperLinks, so emptiness is
             // tested here to avoid a link without an identifier.
             return doi && !doi->isEmpty() ? encodedLink(common::urls::doi(*doi)) : QString();
         }},
        {QStringLiteral("{{CITED_BY_URL}}"),
         [](const MacroSource& s) { return encodedLink(citedByURL(s.paper)); }},
    };
    return table;
}

const QHash<QString, MacroValue>& macrosByName() {
    static const QHash<QString, MacroValue> byName = [] {
        QHash<QString, MacroValue> made;
        // If two entries shared a name, the later one would win here and in templateMacroValues
        // alike.
        for (const auto& [name, value] : macros())
            made.insert(name, value);
        return made;
    }();
    return byName;
}

} // namespace

QString expandTemplate(const Paper& paper, const QString& templateText, bool withTagList,
                       const QStringList& highlighting, FieldText fields) {
    const MacroSource source{paper, paper.supplementaryData(), withTagList, highlighting, fields};
    // Found once, in the original template. A value that itself contains "{{DOI}}" is inserted as
    // text and not expanded again.
    const QList<platform::Regex::Match> matches = macroPattern().matches(templateText);
    QHash<QString, QString> values; // a macro named twice is made once
    QString expanded = templateText;
    // Going from the end keeps the remaining positions valid. In "{{YEAR}} {{DOI}}" the matches
    // start at 0 and 9; replacing the first by "2020" would move the second to 5, while replacing
    // the second leaves the first at 0.
    for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
        const QString name = match->captured();
        auto value = values.constFind(name);
        if (value == values.cend()) {
            const MacroValue make = macrosByName().value(name);
            // value() answers a null pointer for a name the table lacks; skipping it leaves the
            // macro as written.
            if (!make) continue;
            // The iterator is used below before the next insert, which may rehash and invalidate
            // it.
            value = values.insert(name, make(source));
        }
        expanded.replace(match->start(), match->length(), *value);
    }
    return expanded;
}

QHash<QString, QString> templateMacroValues(const Paper& paper, bool withTagList,
                                            const QStringList& highlighting) {
    // The values are the stored texts without Markdown escaping, and every macro is computed, so
    // this costs more than expanding a short template.
    const MacroSource source{paper, paper.supplementaryData(), withTagList, highlighting,
                             FieldText::asStored};
    QHash<QString, QString> values;
    for (const auto& [name, value] : macros())
        values.insert(name, value(source));
    return values;
}

QString sharingText(const Paper& paper) {
    QString text = QStringLiteral("Untitled");
    // Slashes are replaced in the title only: "HIV/AIDS" becomes "HIV-AIDS", while the URL below
    // keeps its own.
    if (const std::optional<QString> title = paper.title())
        text = basekit::truncatedToWords(*title, 36).replace(u'/', u'-');
    if (const std::optional<QDateTime> published = paper.publicationDate())
        text += QStringLiteral(" (") + basekit::yearString(*published) + u')';
    text += u'\n';
    if (const std::optional<QUrl> url = paper.url())
        text += url->toString(QUrl::FullyEncoded) + u'\n';
    return text;
}

std::optional<QString> abbreviatedAuthors(const Paper& paper) {
    const std::optional<QString> authors = paper.authors();
    if (!authors) return std::nullopt;
    QString joined = *authors;
    // Dropping the blank after each semicolon first makes "A; B" and "A;B" split alike. "Lee, Ann;
    // Kim, Bo; Cho, Cy" gives three pieces and so "Lee et al.".
    const QStringList pieces =
        joined.replace(QStringLiteral("; "), QStringLiteral(";")).split(u';');
    if (pieces.size() >= 3) return surname(pieces.first()) + QStringLiteral(" et al.");
    // Both names stay whole, as in "Lee, Ann and Kim, Bo". Passing them in one arg call fills both
    // places at once, so a "%2" inside the first name is not taken for a place.
    if (pieces.size() == 2) return QStringLiteral("%1 and %2").arg(pieces[0], pieces[1]);
    return authors;
}

// The comma form is tried first: "van Dam, Jo" gives "van Dam", where splitting at blanks would
// give "Jo". Without a comma the last word is taken, so "Ann Lee" gives "Lee", and a single word
// is returned whole.
QString surname(const QString& author) {
    const QStringList byComma = author.split(QStringLiteral(", "));
    if (byComma.size() >= 2) return byComma.first();
    const QStringList byBlank = author.split(u' ');
    if (byBlank.size() >= 2) return byBlank.last();
    return author;
}

std::optional<QString> internalObjectURL(const Paper& paper) {
    const QString uri = paper.objectID().uriRepresentation();
    const QString scheme = QStringLiteral("x-coredata:");
    if (!uri.startsWith(scheme) || !QUrl(uri, QUrl::StrictMode).isValid()) return std::nullopt;
    const qsizetype query = uri.indexOf(u'?');
    return QStringLiteral("lumetra:") +
           uri.mid(scheme.size(), query < 0 ? -1 : query - scheme.size()) +
           QStringLiteral("?action=open&source=core-data");
}

// A paper without tags still gives the empty paragraph element. Labels are escaped one by one,
// before the separators and the tags around them are added.
QString notesTagListHTML(const Paper& paper) {
    QStringList labels;
    for (const QString& label : paper.sortedTagLabels())
        labels << label.toHtmlEscaped();
    return QStringLiteral("<p class=\"tags\">%1</p>").arg(labels.join(QStringLiteral(" | ")));
}

// Tags keep the order of sortedTagLabels; a paper without any gives empty text.
QString hashTags(const Paper& paper) {
    QStringList tags;
    for (const QString& label : paper.sortedTagLabels())
        tags << common::normalisedTag(label);
    return tags.join(u' ');
}

} // namespace app

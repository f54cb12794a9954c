#include "app/text/TemplateExpander.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/text/PaperLinks.h"

#include "basekit/DateFormatting.h"
#include "basekit/StringHelpers.h"
#include "common/ReferenceText.h"
#include "common/ReferenceURLs.h"
#include "platform/text/Regex.h"

namespace app {

namespace {

const QString brackets = QStringLiteral("()[]{}");

// Links go into Markdown, where brackets and parentheses would end the link early.
QString encodedLink(const QUrl& url) {
    QString text = url.toString(QUrl::FullyEncoded);
    QString encoded;
    encoded.reserve(text.size());
    for (const QChar c : text) {
        if (brackets.contains(c))
            encoded += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            encoded += c;
    }
    return encoded;
}

QString encodedLink(const std::optional<QUrl>& url) {
    return url ? encodedLink(*url) : QString();
}

// Case- and accent-insensitive containment, as a user reads "contains".
QString folded(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD).toCaseFolded();
    QString kept;
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) kept += c;
    return kept;
}

QString withoutBrackets(QString text) {
    text.removeIf([](QChar c) { return brackets.contains(c); });
    return text;
}

const platform::Regex& macroPattern() {
    static const platform::Regex pattern(QStringLiteral("\\{\\{[A-Z0-9_-]+\\}\\}"));
    return pattern;
}

} // namespace

QString expandTemplate(const Paper& paper, const QString& templateText, bool withTagList,
                       const QStringList& highlighting) {
    const QHash<QString, QString> values = templateMacroValues(paper, withTagList, highlighting);
    const QList<platform::Regex::Match> matches = macroPattern().matches(templateText);
    QString expanded = templateText;
    for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
        const auto value = values.constFind(match->captured());
        if (value != values.cend()) expanded.replace(match->start(), match->length(), *value);
    }
    return expanded;
}

QHash<QString, QString> templateMacroValues(const Paper& paper, bool withTagList,
                                            const QStringList& highlighting) {
    const Supplementary* data = paper.supplementaryData();
    const auto markdown = [&](const std::optional<QString>& text) {
        return text ? common::highlightingWithMarkdown(*text, highlighting) : QString();
    };
    const std::optional<QString> journal = paper.journal();
    const std::optional<QString> doi = data ? data->doi() : std::nullopt;
    const std::optional<QString> notes = data ? data->notes() : std::nullopt;

    QHash<QString, QString> values;
    values.insert(QStringLiteral("{{JOURNAL}}"), journal.value_or(QString()));
    const std::optional<QDateTime> published = paper.publicationDate();
    values.insert(QStringLiteral("{{YEAR}}"),
                  published ? basekit::yearString(*published) : QString());
    const std::optional<QDateTime> added = paper.dateAdded();
    values.insert(QStringLiteral("{{DATE_ADDED}}"),
                  added ? QStringLiteral("Added %1").arg(basekit::shortDateString(*added))
                        : QString());
    const std::optional<QDateTime> read = paper.effectiveReadDate();
    values.insert(QStringLiteral("{{DATE_READ}}"),
                  read ? basekit::shortDateAndTimeString(*read) : QString());
    const bool preprint = journal && folded(*journal).contains(folded(QStringLiteral("Preprint")));
    values.insert(QStringLiteral("{{PREPRINT}}"),
                  preprint ? QStringLiteral("[Preprint] ") : QString());
    values.insert(QStringLiteral("{{OPEN_ACCESS}}"), data && data->openAccess()
                                                         ? QStringLiteral("Open Access")
                                                         : QStringLiteral("Paywall"));
    values.insert(QStringLiteral("{{TITLE}}"), withoutBrackets(markdown(paper.title())));
    values.insert(QStringLiteral("{{AUTHORS}}"), paper.authors().value_or(QString()));
    values.insert(QStringLiteral("{{ABBREVIATED_AUTHORS}}"),
                  abbreviatedAuthors(paper).value_or(QString()));
    values.insert(QStringLiteral("{{ABSTRACT}}"), markdown(data ? data->abstract() : std::nullopt));
    values.insert(QStringLiteral("{{NOTES}}"), markdown(notes));
    const std::optional<QString> details = data ? data->abstractDetailsHTML() : std::nullopt;
    values.insert(QStringLiteral("{{NOTES_ABSTRACT}}"),
                  details ? common::highlightingWithHTML(*details, highlighting) : QString());
    values.insert(QStringLiteral("{{NOTES_TAG_LIST}}"),
                  withTagList ? markdown(notesTagListHTML(paper)) : QString());
    values.insert(QStringLiteral("{{HASH_TAGS}}"), hashTags(paper));
    values.insert(QStringLiteral("{{URL}}"), encodedLink(paper.url()));
    const std::optional<QString> forumLink =
        notes ? common::initialS4MEMarkdownLink(*notes) : std::nullopt;
    values.insert(QStringLiteral("{{S4ME}}"), forumLink ? *forumLink : encodedLink(paper.url()));
    values.insert(QStringLiteral("{{PDF_URL}}"), encodedLink(paper.pdfURL()));
    values.insert(QStringLiteral("{{PMC_URL}}"), encodedLink(pmcPDFURL(paper)));
    values.insert(QStringLiteral("{{PDF_PMC_URL}}"), encodedLink(preferredPDFURL(paper)));
    values.insert(QStringLiteral("{{PDF_SCI-HUB_URL}}"), encodedLink(sciHubPDFURL(paper)));
    values.insert(QStringLiteral("{{INTERNAL_URL}}"), internalObjectURL(paper).value_or(QString()));
    values.insert(QStringLiteral("{{RATING}}"),
                  data ? QString(qMax<qint16>(data->rating(), 0), QChar(0x2605)) : QString());
    values.insert(QStringLiteral("{{DOI}}"), doi.value_or(QString()));
    values.insert(QStringLiteral("{{DOI_URL}}"),
                  doi && !doi->isEmpty() ? encodedLink(common::urls::doi(*doi)) : QString());
    values.insert(QStringLiteral("{{CITED_BY_URL}}"), encodedLink(citedByURL(paper)));
    return values;
}

QString sharingText(const Paper& paper) {
    QString text = QStringLiteral("Untitled");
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
    const QStringList pieces =
        joined.replace(QStringLiteral("; "), QStringLiteral(";")).split(u';');
    if (pieces.size() >= 3) return surname(pieces.first()) + QStringLiteral(" et al.");
    if (pieces.size() == 2) return QStringLiteral("%1 and %2").arg(pieces[0], pieces[1]);
    return authors;
}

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

QString notesTagListHTML(const Paper& paper) {
    QStringList labels;
    for (const QString& label : paper.sortedTagLabels())
        labels << label.toHtmlEscaped();
    return QStringLiteral("<p class=\"tags\">%1</p>").arg(labels.join(QStringLiteral(" | ")));
}

QString hashTags(const Paper& paper) {
    QStringList tags;
    for (const QString& label : paper.sortedTagLabels())
        tags << common::normalisedTag(label);
    return tags.join(u' ');
}

} // namespace app

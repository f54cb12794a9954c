// lumetra-devtool url: how the application reads and builds its lumetra: links.

#include "Command.h"

#include "common/HandOver.h"
#include "common/ReferenceText.h"
#include "common/URLScheme.h"

#include <QTextStream>
#include <QUrl>

namespace {

using namespace common;

// Quotes keep an empty value, shown as "", apart from an absent one, shown as (none). A plain
// QString such as the URL's host always counts as present.
QString shown(const std::optional<QString>& value) {
    return value ? u'"' + *value + u'"' : QStringLiteral("(none)");
}

// Returns 2 so that callers can end with "return usage()".
int usage() {
    QTextStream(stderr)
        << "usage: lumetra-devtool url PARSE <link>\n"
           "       lumetra-devtool url BUILD handover <page URL> [file] [fallbackReason]\n"
           "       lumetra-devtool url BUILD paper <DOI> [title] [date]\n"
           "       lumetra-devtool url BUILD object <x-coredata URI>\n";
    return 2;
}

// Prints the link's parts, then tries it against each link form in turn. The tests are
// independent, so a link may match several forms or none and still return 0; only text that isn't
// a valid URL returns 1.
int parse(const QString& text) {
    QTextStream out(stdout);
    // Strict mode reports malformed text as invalid, where the default tolerant mode would try to
    // repair it.
    const QUrl url(text, QUrl::StrictMode);
    out << "link:   " << text << "\n";
    if (!url.isValid()) {
        out << "not a valid URL: " << url.errorString() << "\n";
        return 1;
    }
    out << "scheme: " << url.scheme() << "\nhost:   " << shown(url.host())
        << "\npath:   " << shown(url.path()) << "\nquery items:\n";
    // The items are read from the original text rather than from the QUrl, so they don't depend on
    // how QUrl rewrites the encoding.
    for (const auto& item : handover::queryItems(encodedQueryOf(text)))
        out << "  " << item.name
            << (item.value ? " = " + *item.value : QStringLiteral(" (no value)")) << "\n";

    out << "forms:\n";
    const auto object = internalCoreDataURL(url);
    out << "  object link:    " << (object ? "store object " + object->toString() : "no") << "\n";
    const auto paper = doiURLFromQueryItems(text);
    out << "  paper link:     " << (paper ? "yes" : "no") << "\n";
    if (paper) {
        const auto items = handover::queryItems(encodedQueryOf(text));
        out << "    doi   " << shown(handover::value(items, "doi")) << "\n    title "
            << shown(handover::value(items, "title")) << " (encoded once more)\n    date  "
            << shown(handover::value(items, "date")) << "\n    note link "
            << noteLinkFromLumetraURLString(text).value_or("(none)") << "\n";
    }
    const auto importable = importableURL(url);
    out << "  hand-over link: " << (importable ? "yes" : "no") << "\n";
    // Asked separately from importableURL above, so the fields can be printed even when the line
    // before says "no".
    if (const auto link = handover::readLink(url)) {
        out << "    url            " << shown(link->url) << "\n    file           "
            << shown(link->file)
            << (link->file && !handover::isValidCaptureName(*link->file)
                    ? " (not a valid capture name)"
                    : "")
            << "\n    fallbackReason " << shown(link->fallbackReason) << "\n";
    }
    out << "  replace link:   " << (abstractReplaceURL(url) ? "yes" : "no") << "\n";
    return 0;
}

// Builds one link and prints it alone on its line. arguments[0] is the form and arguments[1] its
// required value; too few arguments or an unknown form give the usage.
int build(const QStringList& arguments) {
    if (arguments.size() < 2) return usage();
    QTextStream out(stdout);
    const QString& form = arguments[0];
    if (form == u"handover") {
        // Arguments left out become nullopt, while one given as "" stays a present, empty value.
        const handover::Link link{
            arguments[1], arguments.size() > 2 ? std::optional(arguments[2]) : std::nullopt,
            arguments.size() > 3 ? std::optional(arguments[3]) : std::nullopt};
        out << handover::linkText(link) << "\n";
        return 0;
    }
    if (form == u"paper") {
        // The title travels encoded twice, as the paper's own link carries it.
        QString text = QStringLiteral("lumetra://?doi=") + encodedDOIForLink(arguments[1]);
        // A title "A B" becomes "A%20B" after the first pass and "A%2520B" after the second, since
        // the percent sign is itself encoded.
        if (arguments.size() > 2)
            text += "&title=" + handover::percentEncoded(handover::percentEncoded(arguments[2]));
        // The values go by position, so a date can be given only after a title. Unlike the title,
        // it is encoded once.
        if (arguments.size() > 3) text += "&date=" + handover::percentEncoded(arguments[3]);
        out << text << "\n";
        return 0;
    }
    if (form == u"object") {
        const QUrl uri(arguments[1], QUrl::StrictMode);
        // The scheme is checked too, because any other well-formed URL would pass isValid().
        if (!uri.isValid() || uri.scheme() != u"x-coredata") {
            QTextStream(stderr) << "not an x-coredata URI: " << arguments[1] << "\n";
            return 1;
        }
        // Fully encoded output keeps spaces and non-ASCII characters out of the printed link.
        out << objectLink(uri).toString(QUrl::FullyEncoded) << "\n";
        return 0;
    }
    return usage();
}

int run(const QStringList& arguments) {
    // The keyword matches in any letter case. PARSE takes exactly one link, while BUILD checks its
    // own count after mid(1) has dropped the keyword.
    if (arguments.size() == 2 && arguments[0].toUpper() == u"PARSE") return parse(arguments[1]);
    if (!arguments.isEmpty() && arguments[0].toUpper() == u"BUILD") return build(arguments.mid(1));
    return usage();
}

devtool::Registration registration{"url", "read or build a lumetra: link (PARSE | BUILD)", run};

} // namespace

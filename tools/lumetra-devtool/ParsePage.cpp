// lumetra-devtool parse-page --file PAGE.html --url URL | --fetch URL
// Prints the citation fields the journal page parser reads as one JSON object.

#include "Command.h"

#include "citekit/JournalHTMLParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <exception>
#include <future>
#include <utility>

namespace {

// An empty optional becomes a JSON null, so a field the parser did not find still appears in the
// output.
QJsonValue value(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue();
}

QJsonValue value(const std::optional<QUrl>& url) {
    return url ? QJsonValue(url->toString(QUrl::FullyEncoded)) : QJsonValue();
}

QJsonValue value(const std::optional<QDateTime>& date) {
    if (!date) return QJsonValue();
    // Qt writes a local time in ISO form without its offset. Converting to the same offset as an
    // explicit one keeps the instant and the clock time but adds a suffix such as +02:00.
    return date->toOffsetFromUtc(date->offsetFromUtc()).toString(Qt::ISODate);
}

// The JSON text of one value.
QString jsonText(const QJsonValue& value) {
    // QJsonDocument serialises only arrays and objects, so the value is wrapped in an array and
    // the brackets are cut off again: the text doi gives ["doi"], 7 bytes, of which the middle 5
    // are kept, quotes included.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// One member per line, in the order given (QJsonObject would sort them).
QString jsonObject(const QList<std::pair<QString, QJsonValue>>& members) {
    QStringList lines;
    for (const auto& [key, member] : members)
        lines << QStringLiteral("  ") + jsonText(key) + QStringLiteral(": ") + jsonText(member);
    return QStringLiteral("{\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n}\n");
}

int usage() {
    QTextStream(stderr) << "usage: lumetra-devtool parse-page --file PAGE.html --url URL\n"
                           "       lumetra-devtool parse-page --fetch URL\n";
    return 2;
}

int run(const QStringList& arguments) {
    QString file, pageURL, fetch;
    // Options are read in pairs and a repeated one overwrites the earlier value. An odd last
    // argument is not seen here; the parity check below catches it.
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        const QString& option = arguments[i];
        if (option == u"--file")
            file = arguments[i + 1];
        else if (option == u"--url")
            pageURL = arguments[i + 1];
        else if (option == u"--fetch")
            fetch = arguments[i + 1];
        else
            return usage();
    }
    // Equal sides mean that neither mode is complete or that both are. With no options both are
    // true, with all three both are false, and either way the usage is printed.
    if (arguments.size() % 2 != 0 || (fetch.isEmpty() == (file.isEmpty() || pageURL.isEmpty())))
        return usage();

    try {
        // A web page load blocks, and the loader refuses the main thread.
        const auto fetchPage = [&] {
            return citekit::JournalHTMLParser::fromRequest(platform::HttpRequest(QUrl(fetch)));
        };
        // Calling the lambda on the spot lets the parser be const although it comes from one of
        // two sources.
        const citekit::JournalHTMLParser parser = [&] {
            // get() waits for the worker, which keeps the captured references valid, and rethrows
            // its exception here, so a failed load reaches the catch below.
            if (!fetch.isEmpty()) return std::async(std::launch::async, fetchPage).get();
            const QUrl page(pageURL);
            // The page URL is not loaded in this mode; only its scheme and host go to the parser
            // along with the local file.
            return citekit::JournalHTMLParser::fromFile(QUrl::fromLocalFile(file), page.scheme(),
                                                        page.host());
        }();
        QTextStream(stdout) << jsonObject({
            {"title", value(parser.title())},
            {"journal", value(parser.journal())},
            {"authors", value(parser.authors(false))},
            {"abbreviatedAuthors", value(parser.authors(true))},
            {"publicationDate", value(parser.publicationDate())},
            {"abstract", value(parser.abstract())},
            {"doi", value(parser.doi())},
            {"pubMedID", value(parser.pubMedID())},
            {"keywords", value(parser.keywords())},
            {"canonicalURL", value(parser.canonicalURL())},
            {"pdfURL", value(parser.pdfURL())},
        });
        return 0;
    } catch (const std::exception& error) {
        QTextStream(stderr) << "lumetra-devtool parse-page: " << error.what() << "\n";
        return 1;
    }
}

devtool::Registration registration{"parse-page", "print the citation fields of a journal page",
                                   run};

} // namespace

// citekit_bench DIR              times the journal page parser on every .html page in DIR
// citekit_bench --generate DIR N writes N synthetic pages of 100 KB to 1 MB into DIR
//
// extract_ms is reading, decoding and parsing each page and calling every getter;
// parse_only_ms is the bare HTML parse of the same bytes in the same run. extract_ratio is the
// first over the second. Each figure is the best of three passes.

#include "PageGenerator.h"

#include "citekit/JournalHTMLParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

void readEveryField(const citekit::JournalHTMLParser& parser) {
    (void)parser.title();
    (void)parser.journal();
    (void)parser.authors(false);
    (void)parser.authors(true);
    (void)parser.publicationDate();
    (void)parser.abstract();
    (void)parser.doi();
    (void)parser.canonicalURL();
    (void)parser.keywords();
    (void)parser.pubMedID();
    (void)parser.pdfURL();
}

double milliseconds(const std::function<void()>& pass) {
    QElapsedTimer timer;
    timer.start();
    pass();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    const QStringList arguments = application.arguments().mid(1);
    QTextStream out(stdout);
    if (arguments.size() == 3 && arguments[0] == u"--generate") {
        const int written = generatePages(arguments[1], arguments[2].toInt());
        out << "generated: " << written << "\n";
        return written == arguments[2].toInt() ? 0 : 1;
    }
    if (arguments.size() != 1) {
        QTextStream(stderr) << "usage: citekit_bench DIR | citekit_bench --generate DIR COUNT\n";
        return 2;
    }

    const QDir folder(arguments[0]);
    QStringList paths;
    for (const QString& name :
         folder.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    QList<QByteArray> pages;
    qint64 bytes = 0;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        pages << file.readAll();
        bytes += pages.last().size();
    }
    if (pages.isEmpty()) {
        QTextStream(stderr) << "citekit_bench: no .html pages in " << arguments[0] << "\n";
        return 1;
    }

    // The two passes alternate so that a busy machine slows both alike.
    double extractMs = std::numeric_limits<double>::max();
    double parseOnlyMs = std::numeric_limits<double>::max();
    for (int round = 0; round < 3; ++round) {
        extractMs = std::min(extractMs, milliseconds([&] {
                                 for (const QString& path : paths)
                                     readEveryField(citekit::JournalHTMLParser::fromFile(
                                         QUrl::fromLocalFile(path), QStringLiteral("https"),
                                         QStringLiteral("journals.example.org")));
                             }));
        parseOnlyMs = std::min(parseOnlyMs, milliseconds([&] {
                                   for (const QByteArray& page : pages)
                                       (void)platform::HtmlDocument::parse(page);
                               }));
    }

    out << "pages: " << pages.size() << "\n"
        << "extract_ms: " << QString::number(extractMs, 'f', 1) << "\n"
        << "parse_only_ms: " << QString::number(parseOnlyMs, 'f', 1) << "\n"
        << "extract_ratio: " << QString::number(extractMs / parseOnlyMs, 'f', 2)
        << " (against parse_only_ms, same run)\n"
        << "mb_per_s: " << QString::number(bytes / 1e6 / (extractMs / 1e3), 'f', 1) << "\n";
    return 0;
}

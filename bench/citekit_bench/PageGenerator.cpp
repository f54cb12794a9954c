/*
 * Builds article-like HTML pages out of random words and writes them to numbered files. One seeded
 * random source is created per call and handed to each page in turn, so a page depends on the seed
 * and on everything drawn before it. Adding, removing or moving a single draw therefore changes
 * the rest of that page and the pages after it. A smaller count with the same seed gives the same
 * first pages.
 */
#include "PageGenerator.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <random>

namespace {

// The length of this list is the modulus of every word drawn, so adding or reordering entries
// changes the text for a given seed.
const char* const kWords[] = {"fatigue",     "patients",
                              "exercise",    "immune",
                              "response",    "cohort",
                              "significant", "post-exertional",
                              "malaise",     "mitochondrial",
                              "function",    "the",
                              "and",         "of",
                              "in",          "with",
                              "was",         "were",
                              "study",       "analysis",
                              "controls",    "symptoms",
                              "reduced",     "increased",
                              "observed",    "clinical",
                              "outcome",     "cardiopulmonary",
                              "test",        "day",
                              "two",         "orthostatic",
                              "intolerance", "cognitive",
                              "sleep"};

// Holds the random state that all draws share. The standard fixes the number sequence of mt19937,
// and plain modulo keeps the results equal across standard libraries, which
// uniform_int_distribution does not promise.
class Writer {
public:
    explicit Writer(unsigned seed)
        : random_(seed) {}

    QString words(int count) {
        QString text;
        for (int i = 0; i < count; ++i) {
            if (i) text += u' ';
            text += QLatin1String(kWords[pick(std::size(kWords))]);
        }
        return text;
    }
    int pick(size_t count) { return static_cast<int>(random_() % count); }
    // Both ends are included: between(3, 8) picks 0 to 5 out of 6 and adds 3. `high` must not be
    // below `low`.
    int between(int low, int high) { return low + pick(static_cast<size_t>(high - low + 1)); }

private:
    std::mt19937 random_;
};

QString page(Writer& writer, int index, int targetBytes) {
    QString html;
    QTextStream out(&html);
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        << "<title>" << writer.words(10) << "</title>\n"
        << "<link rel=\"stylesheet\" href=\"/css/site.css\"><script src=\"/js/app.js\"></script>\n"
        << "<meta name=\"citation_title\" content=\"" << writer.words(12) << "\">\n"
        << "<meta name=\"citation_journal_title\" content=\"Journal of " << writer.words(2)
        << "\">\n";
    // The number of authors is drawn once, in the initialiser; in the condition it would be drawn
    // anew on each turn.
    for (int i = 0, authors = writer.between(1, 40); i < authors; ++i)
        out << "<meta name=\"citation_author\" content=\"Author" << i << ", " << writer.words(1)
            << "\">\n";
    // The fixed digits keep the date valid: draws of 3 and 7 give 2021/03/17, and the range is
    // 2021/01/10 to 2021/09/19.
    out << "<meta name=\"citation_publication_date\" content=\"2021/0" << writer.between(1, 9)
        << "/1" << writer.between(0, 9) << "\">\n"
        << "<meta name=\"citation_doi\" content=\"10.1000/bench." << index << "\">\n"
        << "<meta property=\"og:url\" "
           "content=\"https://journals.example.org/doi/full/10.1000/bench."
        << index << "\">\n"
        << "<meta property=\"og:description\" content=\"" << writer.words(200)
        << " &amp;lt; p &amp;gt;\">\n"
        << "<script type=\"application/ld+json\">{\"@type\": \"ScholarlyArticle\", "
           "\"datePublished\": "
           "\"2021-03-07\"}</script>\n</head>\n<body>\n<nav><ul>";
    for (int i = 0; i < 40; ++i)
        out << "<li><a href=\"/section/" << i << "\">" << writer.words(2) << "</a></li>";
    out << "</ul></nav>\n<main><article>\n";
    int section = 0;
    // The size is tested between sections, so a page overshoots its target by up to a section plus
    // the closing part. The text is plain ASCII, so characters equal UTF-8 bytes.
    while (html.size() < targetBytes) {
        out << "<section id=\"s" << section << "\"><h2>" << writer.words(4) << "</h2>\n";
        for (int p = writer.between(3, 8); p > 0; --p) {
            out << "<p>" << writer.words(writer.between(40, 160)) << " <a href=\"#ref"
                << writer.between(1, 300) << "\">[" << writer.between(1, 300) << "]</a> "
                << "<em>" << writer.words(3) << "</em> " << writer.words(20) << "</p>\n";
        }
        out << "<div class=\"table-wrap\"><table><tr><th>Group</th><th>Value</th></tr>";
        for (int r = writer.between(2, 10); r > 0; --r)
            out << "<tr><td>" << writer.words(2) << "</td><td>" << writer.between(1, 999)
                << "</td></tr>";
        out << "</table></div><ol class=\"references\">";
        for (int r = writer.between(5, 30); r > 0; --r)
            out << "<li><span class=\"authors\">" << writer.words(4)
                << "</span> <a href=\"/doi/full/10.1000/" << writer.between(1, 99999) << "\">"
                << writer.words(8) << "</a></li>";
        out << "</ol></section>\n";
        ++section;
    }
    out << "<a class=\"pdf\" href=\"/doi/pdf/10.1000/bench." << index << "\">PDF</a>\n"
        << "</article></main><footer>" << writer.words(30) << "</footer></body></html>\n";
    out.flush();
    return html;
}

} // namespace

// Returns the number of files opened for writing: a failure at index i stops the loop after i
// pages, and a folder that cannot be made gives 0.
int generatePages(const QString& folder, int count, unsigned seed) {
    if (!QDir().mkpath(folder)) return 0;
    Writer writer(seed);
    for (int i = 0; i < count; ++i) {
        QFile file(
            QDir(folder).filePath(QStringLiteral("page-%1.html").arg(i, 3, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return i;
        // The target size is an argument, so it is drawn before any of the page's text.
        file.write(page(writer, i, writer.between(100 * 1024, 1024 * 1024)).toUtf8());
    }
    return count;
}

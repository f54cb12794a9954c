// PDF comparison benchmark: generated PDFs of N words (20,000 unless --words N), two unrelated
// and two differing in 2 % of their words. Each phase runs in its own run of this program so
// that its time and peak memory are its own. Prints `name: value` lines:
//   extract_ms               both similar PDFs' texts extracted and normalised: the floor
//   compare_20k_words_ms     the unrelated pair compared, extraction included
//   compare_similar_20k_ms   the similar pair compared, extraction included
//   compare_similar_ratio    compare_similar_20k_ms over extract_ms
//   compare_peak_rss_mb      the larger peak memory of the two comparisons
#include "LibraryGenerator.h"

#include "app/detail/PDFTextDiffer.h"
#include "platform/pdf/PdfDocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

// The flush passes each line on at once, even when stdout is a pipe to the parent process.
void print(const char* name, double value) {
    std::printf("%s: %.1f\n", name, value);
    std::fflush(stdout);
}

// Linux gives ru_maxrss in kilobytes, as the highest value over the life of the process, so an
// earlier, larger step would hide a later one.
double peakRSSMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Sets 14 words to a line and 60 lines to a page, 840 words in all. 20,000 words make 1,429 lines,
// the last with 8 words, on 24 pages.
void writePdf(const QString& path, const QStringList& words) {
    QPdfWriter writer(path);
    // At 72 dots per inch one unit is one point, so the font size, the line height and the
    // positions below are in points.
    writer.setResolution(72);
    // Declared after the writer, so it is destroyed first and ends the painting while the writer
    // still exists.
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    painter.setFont(font);
    const int lineHeight = 12;
    const int linesPerPage = 60;
    int line = 0;
    for (qsizetype at = 0; at < words.size(); at += 14) {
        // Tested before drawing, not after, so words that exactly fill a page leave no empty page
        // behind.
        if (line == linesPerPage) {
            writer.newPage();
            line = 0;
        }
        painter.drawText(36, 40 + line * lineHeight, words.mid(at, 14).join(u' '));
        ++line;
    }
}

// Draws with replacement, so words repeat. The generator is passed by reference and moves on,
// which is why two calls in a row give unrelated texts. The vocabulary must not be empty.
QStringList randomWords(QRandomGenerator& random, const QStringList& vocabulary, int count) {
    QStringList words;
    words.reserve(count);
    for (int i = 0; i < count; ++i)
        words << vocabulary.at(int(random.bounded(qsizetype(vocabulary.size()))));
    return words;
}

int generate(const QString& folder, int count) {
    benchsupport::Generator generator(28);
    QStringList vocabulary;
    for (int i = 0; i < 4000; ++i)
        vocabulary << generator.word();
    QRandomGenerator random(28);
    const QStringList a = randomWords(random, vocabulary, count);
    const QStringList b = randomWords(random, vocabulary, count);
    QStringList similar = a;
    // One replacement per 50 words is 2 %, or 400 for 20,000 words. That is an upper limit, as a
    // position can be drawn twice or get its old word back. Below 50 words the copy stays
    // identical.
    for (int i = 0; i < count / 50; ++i)
        similar[int(random.bounded(count))] =
            vocabulary.at(int(random.bounded(qsizetype(vocabulary.size()))));
    writePdf(folder + "/a.pdf", a);
    writePdf(folder + "/b.pdf", b);
    writePdf(folder + "/similar.pdf", similar);
    return 0;
}

// The timer starts before any file is opened, so reading the PDFs counts in both kinds of phase. A
// PDF or comparison that gives no result ends the phase with 1 and no figure.
int phase(const QString& name, const QString& folder) {
    QElapsedTimer timer;
    timer.start();
    if (name == u"extract") {
        qsizetype words = 0;
        for (const char* file : {"/a.pdf", "/similar.pdf"}) {
            const auto document = platform::PdfDocument::open(folder + file);
            const auto text = document ? document->wholeText() : std::nullopt;
            if (!text) return 1;
            words += app::PDFTextDiffer::words(app::PDFTextDiffer::normalised(*text)).size();
        }
        print("extract_ms", double(timer.elapsed()));
        // Goes to stderr, which the parent forwards, and so stays out of the figures it reads from
        // stdout.
        std::fprintf(stderr, "words extracted: %lld\n", static_cast<long long>(words));
        return 0;
    }
    // Any name other than `extract` and `unrelated` runs the similar pair.
    const QString other = name == u"unrelated" ? folder + "/b.pdf" : folder + "/similar.pdf";
    const auto result = app::PDFTextDiffer::diff(folder + "/a.pdf", other);
    if (!result) return 1;
    print(name == u"unrelated" ? "compare_20k_words_ms" : "compare_similar_20k_ms",
          double(timer.elapsed()));
    print("peak_rss_mb", peakRSSMegabytes());
    return 0;
}

// Runs one phase in a child and returns its `name: value` lines.
QMap<QString, double> child(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    process.waitForFinished(-1);
    QMap<QString, double> values;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        // Empty lines and lines without a name before the colon are skipped; a value that is not a
        // number becomes 0.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            values.insert(QString::fromUtf8(line.left(colon)),
                          line.mid(colon + 1).trimmed().toDouble());
    }
    // A failed phase is reported but does not stop the benchmark; its missing figures read as 0 in
    // main.
    if (process.exitCode() != 0)
        std::fprintf(stderr, "phase %s failed\n", qPrintable(arguments.join(' ')));
    return values;
}

} // namespace

int main(int argc, char* argv[]) {
    // A platform set by the caller is kept. The child processes inherit the variable.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() == 3 && arguments[0] == u"--generate")
        return generate(arguments[1], arguments[2].toInt());
    if (arguments.size() == 3 && arguments[0] == u"--phase")
        return phase(arguments[1], arguments[2]);

    int words = 20000;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--words"));
        at >= 0 && at + 1 < arguments.size())
        words = arguments[at + 1].toInt();
    QTemporaryDir folder;
    // Has to finish first, as the later phases read the three PDFs it writes into the folder.
    child({"--generate", folder.path(), QString::number(words)});
    std::fprintf(stderr, "words per PDF: %d\n", words);
    const double extract = child({"--phase", "extract", folder.path()}).value("extract_ms");
    const auto unrelated = child({"--phase", "unrelated", folder.path()});
    const auto similar = child({"--phase", "similar", folder.path()});
    print("extract_ms", extract);
    print("compare_20k_words_ms", unrelated.value("compare_20k_words_ms"));
    print("compare_similar_20k_ms", similar.value("compare_similar_20k_ms"));
    // Without an extraction time the ratio is printed as 0.00 instead of dividing by zero; 300 ms
    // over 200 ms gives 1.50.
    std::printf("compare_similar_ratio: %.2f\n",
                extract > 0 ? similar.value("compare_similar_20k_ms") / extract : 0.0);
    print("compare_peak_rss_mb",
          std::max(unrelated.value("peak_rss_mb"), similar.value("peak_rss_mb")));
    return 0;
}

/*
 * Compares two PDFs word by word, either as marked text on stdout or in a window. For text output
 * each file is read whole, normalised and split into words, and the differ then flags the removed
 * words on the left and the inserted ones on the right. The merge loop in run walks both lists
 * together and prints the common words once.
 */
#include "Command.h"

#include "app/detail/PDFDiffWindow.h"
#include "app/detail/PDFTextDiffer.h"
#include "platform/pdf/PdfDocument.h"

#include <QApplication>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Gives nullopt when the document does not open or yields no text, which the caller reports with
// one message for both files.
std::optional<QStringList> wordsOf(const QString& path) {
    const auto document = platform::PdfDocument::open(path);
    if (!document) return std::nullopt;
    const auto text = document->wholeText();
    if (!text) return std::nullopt;
    return app::PDFTextDiffer::words(app::PDFTextDiffer::normalised(*text));
}

// Compares the words of two PDFs: removed words as [-…-], inserted ones as {+…+}; or shows the
// comparison window.
int run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList paths = arguments;
    const bool window = paths.removeAll(QStringLiteral("--window")) > 0;
    if (paths.size() != 2) {
        err << "usage: lumetra-devtool compare-pdfs OLD.pdf NEW.pdf [--window]\n";
        return 2;
    }
    if (window) {
        auto side = [](const QString& path) {
            // A path that is not a file still gives a side with its file name, but its path stays
            // unset.
            app::PDFDiffWindow::Side made{QFileInfo(path).fileName(), std::nullopt, std::nullopt};
            if (QFileInfo(path).isFile()) made.path = path;
            return made;
        };
        app::PDFDiffWindow shown(side(paths[0]), side(paths[1]));
        shown.show();
        return QApplication::exec();
    }
    const auto left = wordsOf(paths[0]);
    const auto right = wordsOf(paths[1]);
    if (!left || !right) {
        err << "Could not extract text from one or both PDFs.\n";
        return 1;
    }
    const auto marks = app::PDFTextDiffer::diffWords(*left, *right);
    QStringList pieces;
    qsizetype i = 0, j = 0;
    // Consumes the run of marked words starting at the given position, moves that position past it
    // and adds the run as one bracketed piece. With no marked word there, nothing is added.
    auto stretchOf = [&pieces](const QStringList& words, qsizetype& at, const std::vector<bool>& marked,
                         const QString& open, const QString& close) {
        QStringList stretch;
        while (at < words.size() && marked[size_t(at)])
            stretch << words[at++];
        if (!stretch.isEmpty()) pieces << open + stretch.join(u' ') + close;
    };
    // With left "a b c" and right "a x c", where b is removed and x inserted, the output is: a
    // [-b-] {+x+} c. The loop relies on the unmarked words of both lists pairing up one to one.
    while (i < left->size() || j < right->size()) {
        stretchOf(*left, i, marks.removed, QStringLiteral("[-"), QStringLiteral("-]"));
        stretchOf(*right, j, marks.inserted, QStringLiteral("{+"), QStringLiteral("+}"));
        if (i < left->size() && j < right->size()) {
            pieces << left->at(i);
            ++i;
            ++j;
        }
    }
    out << pieces.join(u' ') << '\n';
    return 0;
}

const devtool::Registration registration{
    "compare-pdfs", "compare the words of two PDFs, or show the comparison window (--window)", run};

} // namespace

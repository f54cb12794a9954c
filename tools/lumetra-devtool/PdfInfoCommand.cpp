/*
 * Reports on standard output what can be read from one PDF, going from the document's own
 * properties to values derived from them. The DOI and the stored keywords pass through the same
 * shared helpers the program offers for them, not through parsing done here. A locked document is
 * reported as such and the remaining lines are still printed.
 */
#include "Command.h"

#include "app/import/PDFImporter.h"

#include "common/ReferenceText.h"
#include "platform/pdf/PdfDocument.h"

#include <QTextStream>

namespace {

// Prints what a PDF import reads from a file: page count, lock, Info entries, the DOI and the
// keywords as they would be stored.
int run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.size() != 1) {
        err << "usage: lumetra-devtool pdf-info FILE.pdf\n";
        return 2;
    }
    const auto document = platform::PdfDocument::open(arguments.first());
    if (!document) {
        err << arguments.first() << ": not a PDF document\n";
        return 1;
    }
    out << "pages: " << document->pageCount() << '\n';
    out << "locked: " << (document->isLocked() ? "yes" : "no") << '\n';
    for (const char* key : {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"})
        out << key << ": " << document->info(QString::fromLatin1(key)).value_or("-") << '\n';
    for (const char* key : {"CreationDate", "ModDate"}) {
        const auto date = document->date(QString::fromLatin1(key));
        out << key << ": " << (date ? date->toString(Qt::ISODate) : QStringLiteral("-")) << '\n';
    }
    // The Subject entry is tried first; the document's text is extracted only when that gives no
    // DOI. The variable from records which source was used, for the label in the output.
    const auto subject = document->info(QStringLiteral("Subject"));
    auto doi = subject ? common::doiString(*subject) : std::nullopt;
    const char* from = "subject";
    if (!doi) {
        doi = common::doiString(document->text());
        from = "text";
    }
    out << "DOI: " << (doi ? *doi + " (from the " + from + ")" : QStringLiteral("-")) << '\n';
    // Without a Keywords entry this line is left out altogether, whereas the list above prints a
    // dash for it.
    if (const auto keywords = document->info(QStringLiteral("Keywords")))
        out << "stored keywords: " << app::PDFImporter::keywordsText({*keywords}) << '\n';
    return 0;
}

const devtool::Registration registration{
    "pdf-info", "print what a PDF import reads from a file (Info, dates, DOI, keywords)", run};

} // namespace

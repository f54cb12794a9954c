/*
 * Opens a library for writing, runs the PubMed importer on it with a CSV file, saves the context
 * and reports the time taken.
 */
#include "Command.h"
#include "OpenLibrary.h"

#include "app/import/PubMedImporter.h"

#include "platform/store/ManagedObjectContext.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <exception>

namespace {

// Runs the PubMed CSV import over a library file and saves it (a dry run saves its tag only).
int run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList rest = arguments;
    // Removing the flag first lets it stand anywhere, so exactly --library, the file and the CSV
    // must remain.
    const bool dryRun = rest.removeAll(QStringLiteral("--dry-run")) > 0;
    if (rest.size() != 3 || rest[0] != u"--library") {
        err << "usage: lumetra-devtool pubmed-csv --library FILE CSV [--dry-run]\n";
        return 2;
    }
    const auto context = devtool::openLibraryForWriting(rest[1], err);
    // The helper has already written the reason to err.
    if (!context) return 1;
    // Started after the library is open, so the time covers the import and the save only.
    QElapsedTimer timer;
    timer.start();
    try {
        app::PubMedImporter(rest[2], context).run(dryRun);
        // Skipped when the import throws.
        context->save();
    } catch (const std::exception& error) {
        err << "PubMed import failed: " << error.what() << '\n';
        return 1;
    }
    out << (dryRun ? "dry run" : "import") << " done in " << timer.elapsed() << " ms\n";
    return 0;
}

const devtool::Registration registration{
    "pubmed-csv", "fill in a library's identifiers from a PMC-ids CSV file", run};

} // namespace

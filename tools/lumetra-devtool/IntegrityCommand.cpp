/*
 * Opens a library for writing and shows its integrity report in a window until the application
 * quits. The environment hands the report its context, the PDFs folder and the folder chooser as
 * callbacks; the model is built from these and the window from the model.
 */
#include "Command.h"
#include "OpenLibrary.h"

#include "app/integrity/LibraryIntegrityReport.h"
#include "app/integrity/LibraryIntegrityWindow.h"

#include "storagekit/ContextHelpers.h"

#include <QApplication>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Shows the "Library Integrity" window over a library file and its PDFs folder; --plant first
// adds one orphaned Supplementary, as the Debug menu does.
int run(const QStringList& arguments) {
    QTextStream err(stderr);
    const bool plant = arguments.contains(QStringLiteral("--plant"));
    QStringList paths = arguments;
    paths.removeAll(QStringLiteral("--plant"));
    if (paths.size() != 2) {
        err << "usage: lumetra-devtool integrity [--plant] FILE.sqlite PDFS_FOLDER\n";
        return 2;
    }
    const auto context = devtool::openLibraryForWriting(paths[0], err);
    if (!context) return 1;
    if (plant) app::createOrphanedSupplementary(*context);
    // The path is made absolute first, since a relative one would give a relative URL.
    const QUrl pdfs = QUrl::fromLocalFile(QFileInfo(paths[1]).absoluteFilePath());
    // The first callback refers to the local context, which therefore has to outlive the model and
    // the window. Declaring it before them ensures this, as locals are destroyed in reverse order.
    const app::LibraryIntegrityEnvironment env{
        [&context]() -> platform::ManagedObjectContext& { return *context; },
        [pdfs] { return pdfs; }, app::chooseFolderForOrphanedPDFs};
    storagekit::StoreIntegrityReportViewModel model(app::libraryIntegrityReload(env));
    app::LibraryIntegrityWindow window(model);
    window.show();
    return QApplication::exec();
}

const devtool::Registration registration{
    "integrity", "show the Library Integrity window over a library file and its PDFs folder", run};

} // namespace

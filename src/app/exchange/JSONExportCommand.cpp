/*
 * Drives one JSON export through the functions of its environment: options sheet, papers of the
 * chosen scope, destination, write, log line. Any step may end the run, and writing starts only
 * once the earlier ones have passed. The sheet and save panel functions below are standard ones
 * for such an environment.
 */
#include "app/exchange/JSONExportCommand.h"

#include "app/exchange/ExchangeError.h"
#include "app/exchange/JSONExportOptions.h"
#include "app/exchange/JSONExportOptionsSheet.h"
#include "app/exchange/JSONSavePanel.h"
#include "app/exchange/PaperJSONExport.h"

#include "basekit/Loggers.h"
#include "common/ExchangeTexts.h"
#include "platform/store/StoreError.h"

#include <QApplication>
#include <QFileInfo>

namespace app {

void exportAsJSON(const JSONExportEnvironment& environment) {
    JSONExportOptions options;
    // Set before the sheet runs, because the sheet enables its row for selected papers from this
    // value.
    options.setHasSelection(!environment.selectedObjects().isEmpty());
    if (!environment.runOptionsSheet(options)) return;
    // The standard sheet cannot be accepted without a field, but an injected one may return true
    // with none.
    if (options.selectedFields().isEmpty()) return;
    const auto failed = [&](const QString& reason) {
        basekit::log::ui().error(common::texts::jsonExportFailedLog() +
                                 platform::quotedForLog(reason, platform::logQuoteLength));
        environment.showAlert(common::texts::exportFailed(), reason);
    };
    // Read before the save panel opens, so a failed read or an empty scope never asks for a
    // destination.
    QList<Paper*> papers;
    try {
        papers = jsonExportPapers(options.scope(), environment.viewContext(),
                                  environment.arrangedObjects(), environment.selectedObjects());
    } catch (const platform::StoreError& error) {
        failed(error.message());
        return;
    }
    if (papers.isEmpty()) return;
    const std::optional<QString> path =
        environment.chooseDestination(jsonExportFileName(environment.now()));
    if (!path) return;
    try {
        const qint64 count =
            exportPapersAsJSON(environment.viewContext(), papers, options.selectedFields(), *path);
        // Only the file name is logged: "/a/b/papers.json" appears as "papers.json".
        basekit::log::ui().log(
            common::texts::jsonExportLog() + count + common::texts::papersWrittenToLog() +
            platform::quotedForLog(QFileInfo(*path).fileName(), platform::logQuoteLength));
    } catch (const ExchangeError& error) {
        failed(error.message());
    } catch (const platform::StoreError& error) {
        failed(error.message());
    }
}

bool runJSONExportOptionsSheet(JSONExportOptions& options) {
    JSONExportOptionsSheet sheet(options, QApplication::activeWindow());
    // accept() makes exec() return 1; reject() and closing the window make it return 0.
    return sheet.exec() == 1;
}

std::optional<QString> chooseJSONExportDestination(const QString& proposedName) {
    return chooseJSONSaveFile(common::texts::exportAsJSON(), common::texts::exportPrompt(),
                              proposedName);
}

} // namespace app

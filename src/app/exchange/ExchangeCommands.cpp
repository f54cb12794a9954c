/*
 * Runs the dialogs of two menu commands and hands the work on. An export gathers one PDF per
 * paper, asks for a folder and gives both to the text or the PDF exporter; an import asks the
 * caller's chooser for a store and passes on the folder around it. Cancelling either one ends the
 * command before any work is handed over.
 */
#include "app/exchange/ExchangeCommands.h"

#include "app/exchange/PDFExport.h"
#include "app/exchange/VerbistoImport.h"
#include "app/model/Paper.h"

#include "basekit/Loggers.h"
#include "common/ExchangeTexts.h"
#include "deskkit/Panels.h"

#include <QFileDialog>
#include <QFileInfo>

namespace app {

void exportSelectedPapers(platform::ManagedObjectContext& viewContext, const QList<Paper*>& papers,
                          bool asText, QWidget* parent) {
    // Null papers and papers without a PDF are both skipped, so three papers of which one has no
    // PDF give two records.
    QList<PDF*> records;
    for (const Paper* paper : papers)
        if (PDF* pdf = paper ? paper->activeOrMostRecentPDF() : nullptr) records << pdf;
    QFileDialog panel(parent,
                      asText ? common::texts::exportPDFText() : common::texts::exportPDFs());
    deskkit::setPanelMessage(panel, asText ? common::texts::exportPDFTextMessage()
                                           : common::texts::exportPDFsMessage());
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setLabelText(QFileDialog::Accept, common::texts::exportPrompt());
    // The second test guards first() below, which needs a list with at least one entry.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    const QString folder = panel.selectedFiles().first();
    basekit::log::ui().log(
        (asText ? platform::LogMessage("Export current selection as text to ")
                : platform::LogMessage("Export current selection as PDF to ")) +
        platform::quotedForLog(QUrl::fromLocalFile(folder).toString(), platform::logQuoteLength));
    if (asText)
        exportPDFText(viewContext, records, folder);
    else
        exportPDFs(viewContext, records, folder);
}

void importFromVerbisto(platform::ManagedObjectContext& viewContext, bool version4,
                        const std::function<std::optional<QString>()>& chooseStore) {
    const std::optional<QString> store = chooseStore();
    if (!store) return;
    // absolutePath() drops the file name: a store at "/a/b/store" imports from "/a/b".
    importVerbistoLibrary(viewContext, QFileInfo(*store).absolutePath(), version4);
}

} // namespace app

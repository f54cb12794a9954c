#include "app/exchange/ExchangeCommands.h"

#include "app/exchange/PDFExport.h"
#include "app/exchange/VerbistoImport.h"
#include "app/model/Paper.h"

#include "common/ExchangeTexts.h"

#include <QFileDialog>
#include <QFileInfo>

namespace app {

void exportSelectedPapers(platform::ManagedObjectContext& viewContext, const QList<Paper*>& papers,
                          bool asText, QWidget* parent) {
    QList<PDF*> records;
    for (const Paper* paper : papers)
        if (PDF* pdf = paper ? paper->activeOrMostRecentPDF() : nullptr) records << pdf;
    const QString folder = QFileDialog::getExistingDirectory(
        parent, asText ? common::texts::exportPDFText() : common::texts::exportPDFs());
    if (folder.isEmpty()) return;
    if (asText)
        exportPDFText(viewContext, records, folder);
    else
        exportPDFs(viewContext, records, folder);
}

void importFromVerbisto(platform::ManagedObjectContext& viewContext, bool version4,
                        const std::function<std::optional<QString>()>& chooseStore) {
    const std::optional<QString> store = chooseStore();
    if (!store) return;
    importVerbistoLibrary(viewContext, QFileInfo(*store).absolutePath(), version4);
}

} // namespace app

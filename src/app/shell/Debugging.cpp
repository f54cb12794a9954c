/*
 * Carries out developer commands on the live library. Refreshing the view and adding the sample
 * PDF go through papersTable to reach the library window's table, while the orphan record is made
 * straight on the view context. The lookups are kept as functions and called when a command runs,
 * so a window opened or closed in between is taken into account.
 */
#include "app/shell/Debugging.h"

#include "app/integrity/LibraryIntegrityReport.h"
#include "app/model/Paper.h"
#include "app/shell/LibraryWindowPort.h"
#include "app/shell/PapersTablePort.h"
#include "app/stack/PDFAdding.h"

#include "basekit/Loggers.h"
#include "common/NotificationNames.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"

#include <QFile>

namespace app {

Debugging::Debugging(WindowLookup window, ContextLookup viewContext, FileLookup userGuide)
    : window_(std::move(window))
    , viewContext_(std::move(viewContext))
    , userGuide_(std::move(userGuide)) {}

namespace {

// Folds an unset lookup, an absent window and a window without a table into one null, so callers
// need a single check.
PapersTablePort* papersTable(const Debugging::WindowLookup& window) {
    LibraryWindowPort* controller = window ? window() : nullptr;
    return controller ? controller->papersTable() : nullptr;
}

} // namespace

void Debugging::refreshLibraryView() {
    basekit::log::ui().debug("Refresh library view");
    // Looked up afresh at each step: a step may replace what the next one uses.
    PapersTablePort* table = papersTable(window_);
    if (!table) return;
    table->updateTags();
    if (!(table = papersTable(window_))) return;
    table->rearrangeObjects();
    if (!(table = papersTable(window_))) return;
    table->reloadData();
}

void Debugging::addDummyPDF() {
    PapersTablePort* table = papersTable(window_);
    if (!table) return;
    const std::optional<QList<Paper*>> selected = table->selectedPapers();
    // Checked before first() is called, which must not be used on an empty list; an absent
    // selection ends the command as well.
    if (!selected || selected->size() != 1) return;
    Paper& paper = *selected->first();
    const std::optional<QUrl> guide = userGuide_ ? userGuide_() : std::nullopt;
    if (!guide) return;

    QFile file(guide->toLocalFile());
    // A guide that cannot be read is only logged: the save and the notification below still
    // happen.
    if (file.open(QIODevice::ReadOnly)) {
        addPDF(paper, file.readAll());
    } else {
        const auto& filing = basekit::log::filing();
        filing.log("Unable to import PDF at URL: " +
                   platform::quotedForLog(file.fileName(), platform::logQuoteLength) + " (" +
                   platform::quotedForLog(file.errorString(), platform::logQuoteLength) + ")");
        filing.log(platform::quotedForLog(paper.description(), platform::logQuoteLength));
    }
    // Saves through the paper's own context; a paper that belongs to none skips the save.
    if (platform::ManagedObjectContext* context = paper.managedObjectContext()) {
        try {
            context->save();
        } catch (const platform::StoreError&) {
            // A developer command: the next save tries again.
        }
    }
    // Posted even when the save failed.
    platform::NotificationCenter::defaultCenter().post(common::notification::updatedPDFs());
}

void Debugging::createOrphanSupplementary() {
    createOrphanedSupplementary(viewContext_());
}

} // namespace app

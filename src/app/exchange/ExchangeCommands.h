#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace platform {
class ManagedObjectContext;
}

// The menu commands of the file exports and of the import of Verbisto's library: a panel, then
// work that runs in the background and returns at once.
namespace app {

class Paper;

// Exports each paper's active or most recent PDF (papers without one are left out), as the file
// or as its text, into the folder the panel chose.
void exportSelectedPapers(platform::ManagedObjectContext& viewContext, const QList<Paper*>& papers,
                          bool asText, QWidget* parent = nullptr);

// Imports the library whose store the chooser picked: its folder is the store's folder.
void importFromVerbisto(platform::ManagedObjectContext& viewContext, bool version4,
                        const std::function<std::optional<QString>()>& chooseStore);

} // namespace app

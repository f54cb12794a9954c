#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
class ManagedObject;
class ManagedObjectContext;
} // namespace platform

namespace app {

class JSONExportOptions;

// What the JSON export command needs of the application, injected so tests need no dialog.
struct JSONExportEnvironment {
    std::function<platform::ManagedObjectContext&()> viewContext;
    // The papers table's rows and selection, in their order.
    std::function<QList<platform::ManagedObject*>()> arrangedObjects;
    std::function<QList<platform::ManagedObject*>()> selectedObjects;
    // The options sheet, run modally over the options: true for Export.
    std::function<bool(JSONExportOptions& options)> runOptionsSheet;
    // The save panel preset with the proposed name: the chosen path, nothing when cancelled.
    std::function<std::optional<QString>(const QString& proposedName)> chooseDestination;
    std::function<void(const QString& message, const QString& information)> showAlert;
    std::function<QDateTime()> now;
};

// Export as JSON: fresh options (every run starts from all papers and all fields), the sheet,
// the papers of the chosen scope, the save panel, then one atomic write. Cancelling, no field
// or no paper ends it silently; a failed read of the library or a failed write shows "Export
// Failed" and leaves the file at the path as it was.
void exportAsJSON(const JSONExportEnvironment& environment);

// The standard sheet and save panel.
bool runJSONExportOptionsSheet(JSONExportOptions& options);
std::optional<QString> chooseJSONExportDestination(const QString& proposedName);

} // namespace app

#pragma once

#include <QString>

class QMessageBox;

namespace app {

class Application;
class CoreDataStack;

// Tells the user that the library's changes are not saved, and why. The alert holds nobody: the
// application goes on, and saving is tried again meanwhile. Deletes itself when closed.
QMessageBox* showSaveFailureAlert(const QString& reason);

// Shows that alert when the stack's timed saves start failing, and closes it once a save
// succeeds: an alert left up would say the edits are still at risk.
void alertWhileSavesFail(CoreDataStack& stack);

// Tells the user that the library file at the path is damaged, what became of it and what to do,
// with SQLite's words. Not modal either; deletes itself when closed.
QMessageBox* showLibraryDamagedAlert(const QString& path, const QString& details);

// The same for a read of the file that failed otherwise, and for a file replaced or removed.
QMessageBox* showLibraryUnreadableAlert(const QString& path, const QString& details);
QMessageBox* showLibraryReplacedAlert(const QString& path, const QString& details);

// Shows the alert of each trouble of the stack's library file as it is met.
void alertOnLibraryTrouble(CoreDataStack& stack);

// Tells a store error that reached the event loop. Damage, a failed read and a replaced file were
// told by the store when it met them, once, and are not told again; any other error left the
// work of the event unsaved and is shown as the save failure alert, one at a time: an error of
// another kind while it is open adds its reason to it.
void alertOnUnhandledStoreErrors(Application& application);

} // namespace app

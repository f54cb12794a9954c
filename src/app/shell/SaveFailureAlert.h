#pragma once

#include <QString>

class QMessageBox;

namespace app {

// Tells the user that the library's changes are not saved, and why. The alert holds nobody: the
// application goes on, and saving is tried again meanwhile. Deletes itself when closed.
QMessageBox* showSaveFailureAlert(const QString& reason);

// Tells the user that the library file at the path is damaged, what became of it and what to do,
// with SQLite's words. Not modal either; deletes itself when closed.
QMessageBox* showLibraryDamagedAlert(const QString& path, const QString& details);

} // namespace app

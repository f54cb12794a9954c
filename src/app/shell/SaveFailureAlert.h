#pragma once

#include <QString>

class QMessageBox;

namespace app {

// Tells the user that the library's changes are not saved, and why. The alert holds nobody: the
// application goes on, and saving is tried again meanwhile. Deletes itself when closed.
QMessageBox* showSaveFailureAlert(const QString& reason);

} // namespace app

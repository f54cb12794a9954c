#pragma once

class QMenu;

namespace app {

class LibraryViewController;
class MenuUpdater;

// Gives the papers table what it calls in the import, duplicate and notes folders, and puts its
// commands into the Paper and Edit menus: the Paper menu's three marks, the other selection
// commands after them, and Edit › Copy and Edit › Delete.
void wirePapersTable(LibraryViewController& library, MenuUpdater& updater, QMenu& edit);

} // namespace app

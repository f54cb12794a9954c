#pragma once

#include <QString>

// The texts of the application shell: quitting, the build-kind badge and the main menu. Each text
// is made once, on first use.
namespace common::texts {

// Quitting when the library cannot be saved.
const QString& couldNotSaveWhileQuitting(); // "Could not save changes while quitting. Quit anyway?"
const QString& quittingLosesChanges();      // what is lost by quitting anyway
const QString& quitAnyway();                // "Quit anyway"

// The badge after the window title of test builds.
const QString& alphaBadge(); // "⍺"
const QString& betaBadge();  // "β"

// Main menu.
const QString& fileMenu();                  // "&File"
const QString& quitCommand();               // "&Quit"
const QString& editMenu();                  // "&Edit"
const QString& undoCommand();               // "&Undo"
const QString& redoCommand();               // "&Redo"
const QString& debugMenu();                 // "Debug"
const QString& refreshLibraryView();        // "Refresh Library View"
const QString& addDummyPDF();               // "Add Dummy PDF"
const QString& createOrphanSupplementary(); // "Create Orphan Supplementary"

} // namespace common::texts

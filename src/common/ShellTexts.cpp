#include "common/ShellTexts.h"

namespace common::texts {

#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

LUMETRA_TEXT(couldNotSaveWhileQuitting, "Could not save changes while quitting. Quit anyway?")
LUMETRA_TEXT(quittingLosesChanges,
             "Quitting now will lose any changes you have made since the last successful save")
LUMETRA_TEXT(quitAnyway, "Quit anyway")
LUMETRA_TEXT(alphaBadge, "\u237A")
LUMETRA_TEXT(betaBadge, "\u03B2")
LUMETRA_TEXT(fileMenu, "&File")
LUMETRA_TEXT(quitCommand, "&Quit")
LUMETRA_TEXT(editMenu, "&Edit")
LUMETRA_TEXT(undoCommand, "&Undo")
LUMETRA_TEXT(redoCommand, "&Redo")
LUMETRA_TEXT(debugMenu, "Debug")
LUMETRA_TEXT(refreshLibraryView, "Refresh Library View")
LUMETRA_TEXT(addDummyPDF, "Add Dummy PDF")
LUMETRA_TEXT(createOrphanSupplementary, "Create Orphan Supplementary")

#undef LUMETRA_TEXT

} // namespace common::texts

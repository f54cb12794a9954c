#include "common/SavingTexts.h"

namespace common::texts {

#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

LUMETRA_TEXT(changesNotSaved, "Your changes could not be saved")
LUMETRA_TEXT(changesNotSavedInformation,
             "Lumetra keeps them and tries again at every save. Until a save succeeds, they "
             "will be lost if Lumetra quits or stops unexpectedly.")
LUMETRA_TEXT(saveFailureReason, "Reason: %1")
LUMETRA_TEXT(libraryDamaged, "The library is damaged")
LUMETRA_TEXT(libraryDamagedInformation,
             "Part of the library file %1 cannot be read. Lumetra writes nothing more to it, so "
             "it stays as it is, and changes made now are not saved. To go on: quit Lumetra, "
             "move the file out of its folder (keep it: it may still be recovered), open "
             "Lumetra again to start a new library, and bring back your last backup with "
             "File \u203A Restore Library\u2026.")
LUMETRA_TEXT(unresolvedError, "Unresolved error ")
LUMETRA_TEXT(runningInstanceDoesNotRespond, "Lumetra is already running but does not respond")
LUMETRA_TEXT(nothingWasOpened,
             "This launch left the library to it. It takes what you opened if it recovers; if "
             "nothing happens, quit it and try again.")

#undef LUMETRA_TEXT

} // namespace common::texts

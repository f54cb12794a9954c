/*
 * Holds the wording for failed saves and for a library that is damaged, unreadable, replaced, out
 * of disk space or impossible to open. Most situations pair a short title with a longer
 * information text that tells the user what is kept and what to do next. The functions only hand
 * out text: choosing the one that fits, filling in its placeholder and adding any reason is left
 * to the caller. The advice describes how the program behaves and names menu commands, so a change
 * to either needs the matching text changed as well.
 */
#include "common/SavingTexts.h"

namespace common::texts {

// Defines one accessor per text. The static is initialised once, even when threads make the first
// call together, and lives until the program ends, so callers may keep the reference. It is const
// and shared: filling a placeholder with arg() yields a new string and leaves the template intact
// for the next call. The raw argument has to be a string literal, because QStringLiteral builds
// the string data at compile time; a text split over several adjacent literals still counts as one
// argument, and commas inside the quotes do not separate arguments.
#define LUMETRA_TEXT(member, raw)                                                                  \
    const QString& member() {                                                                      \
        static const QString text = QStringLiteral(raw);                                           \
        return text;                                                                               \
    }

// Texts containing "%1" must go through arg() before they are shown, or the user sees the marker
// itself: saveFailureReason takes the reason, the others the library file. With "disk full", for
// example, the former reads "Reason: disk full". When rewording, keep the space at the end of each
// literal piece, since adjacent pieces are joined with nothing between them. The space that ends
// unresolvedError is needed too, as the reason follows directly.
LUMETRA_TEXT(changesNotSaved, "Your changes could not be saved")
LUMETRA_TEXT(changesNotSavedInformation,
             "Lumetra keeps them and tries again at every save. Until a save succeeds, they "
             "will be lost if Lumetra quits or stops unexpectedly.")
LUMETRA_TEXT(saveFailureReason, "Reason: %1")
LUMETRA_TEXT(libraryDamaged, "The library is damaged")
LUMETRA_TEXT(libraryDamagedInformation,
             "Part of the library file %1 cannot be read. Lumetra saves nothing more to it: "
             "what was saved before stays in it, and changes made now are not saved. To go on: "
             "quit Lumetra, "
             "move the file out of its folder (keep it: it may still be recovered), open "
             "Lumetra again to start a new library, and bring back your last backup with "
             "File \u203A Restore Library\u2026.")
LUMETRA_TEXT(libraryUnreadable, "The library could not be read")
LUMETRA_TEXT(libraryUnreadableInformation,
             "Lumetra could not read part of the library file %1, so the library may look "
             "smaller than it is: nothing was removed from the file. The drive or network share "
             "it is on may not have answered. Check that it is reachable, then quit Lumetra and "
             "open it again. Until then, do not import or restore what seems to be missing: it "
             "would be added twice.")
LUMETRA_TEXT(libraryPartlyUnread,
             "Part of the library could not be read, so what was read may leave papers out.")
LUMETRA_TEXT(libraryReplaced, "The library file was replaced")
LUMETRA_TEXT(libraryReplacedInformation,
             "Another program replaced or removed the library file %1 while Lumetra had it "
             "open. Lumetra writes nothing to the file now there, so it stays as it is, and "
             "changes made since are kept only in this window. To keep what the window holds, "
             "use File \u203A Backup Library\u2026 now. To use the file now there, quit Lumetra "
             "and open it again.")
LUMETRA_TEXT(libraryLogSetAside, "A leftover file was set aside")
LUMETRA_TEXT(libraryLogSetAsideInformation,
             "Beside the library file %1 lay a log that was not its own (another library "
             "file's, one moved, replaced or removed while Lumetra had it open, or another "
             "program's). Lumetra did not use it, so the library is as it was saved, and kept it "
             "under the name below in the same folder: it may still hold changes of the file it "
             "belonged to.")
LUMETRA_TEXT(libraryDiskFull, "The library's disk is full")
LUMETRA_TEXT(libraryDiskFullInformation,
             "The disk that holds the library file %1 has no room left. Nothing saved is lost: "
             "the last changes are kept in the log file beside the library, and Lumetra copies "
             "them into the library file once there is room. Make room on the disk; until then, "
             "a copy of the library file alone lacks them.")
LUMETRA_TEXT(libraryNotOpened, "Lumetra cannot open the library")
LUMETRA_TEXT(libraryNotOpenedDamaged,
             "The library file %1 is damaged. Lumetra left it as it is. To go on: move the file "
             "out of its folder (keep it: it may still be recovered), open Lumetra again to "
             "start a new library, and bring back your last backup with File \u203A Restore "
             "Library\u2026.")
LUMETRA_TEXT(libraryNotOpenedInUse,
             "Another program is using the library. Quit that program, then open Lumetra again. "
             "Nothing was changed.")
LUMETRA_TEXT(libraryNotOpenedNewer,
             "The library was last used by a newer version of Lumetra. Open it with that "
             "version. Nothing was changed.")
LUMETRA_TEXT(libraryNotOpenedOtherInformation,
             "Check that the library file and its folder are there and can be read and written "
             "(a drive or network share may not be connected), then open Lumetra again. Nothing "
             "was changed.")
LUMETRA_TEXT(unresolvedError, "Unresolved error ")
LUMETRA_TEXT(runningInstanceDoesNotRespond, "Lumetra is already running but does not respond")
LUMETRA_TEXT(nothingWasOpened,
             "This launch left the library to it. It takes what you opened if it recovers; if "
             "nothing happens, quit it and try again.")

#undef LUMETRA_TEXT

} // namespace common::texts

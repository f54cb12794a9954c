#pragma once

#include <QString>

// What the user is told when the library cannot be saved or cannot be reached. Each text is made
// once, on first use.
namespace common::texts {

// A save failed while the application runs (the reason follows the information).
const QString& changesNotSaved();            // "Your changes could not be saved"
const QString& changesNotSavedInformation(); // they are kept and tried again; what a quit costs
const QString& saveFailureReason();          // "Reason: %1"

// SQLite reported the library file damaged: nothing more is written to it.
const QString& libraryDamaged();            // "The library is damaged"
const QString& libraryDamagedInformation(); // what is kept and what to do; %1 is the file
// A read of the library file failed for another reason than damage (an I/O error, busy).
const QString& libraryUnreadable();            // "The library could not be read"
const QString& libraryUnreadableInformation(); // what it means and what to do; %1 is the file
// Why a backup, an export or a hand-over stopped after either of those.
const QString& libraryPartlyUnread(); // "Part of the library could not be read, …"
// The library file was replaced or removed while the application had it open.
const QString& libraryReplaced();            // "The library file was replaced"
const QString& libraryReplacedInformation(); // what is kept and what to do; %1 is the file
// At launch, a log file beside the library that was not its own was set aside.
const QString& libraryLogSetAside();            // "A leftover file was set aside"
const QString& libraryLogSetAsideInformation(); // what it means; the store's words follow
// The library's log could not be copied into its file: the disk is full.
const QString& libraryDiskFull();            // "The library's disk is full"
const QString& libraryDiskFullInformation(); // what is kept and what to do; %1 is the file
// The library could not be opened at launch (the store's reason follows the information).
const QString& libraryNotOpened();                 // "Lumetra cannot open the library"
const QString& libraryNotOpenedDamaged();          // what to do; %1 is the file
const QString& libraryNotOpenedInUse();            // what to do
const QString& libraryNotOpenedNewer();            // what to do
const QString& libraryNotOpenedOtherInformation(); // what to do
// The library could not be opened after launch (the store's reason follows).
const QString& unresolvedError(); // "Unresolved error "

// A later launch found the running application unresponsive and gave up.
const QString& runningInstanceDoesNotRespond(); // "Lumetra is already running but does not respond"
const QString& nothingWasOpened();              // what becomes of the links, what to do

} // namespace common::texts

#pragma once

#include <QString>

// The names two copies of the application find each other by.
namespace common::peer {

const QString& serviceType();          // "lumetra-peer"
const QString& peerName();             // "Lumetra Linux": the start of this device's peer name
const QString& deviceTypeKey();        // "deviceType": the discovery information's one key
const QString& deviceTypeThisDevice(); // "Mac": what this application advertises under it

// What the transfer window shows.
QString checkingForMissingMedia();           // "Checking for missing media…"
QString missingMediaStatus(qsizetype count); // "No Missing Media", "Missing 1 media item", …
QString transferringFiles();                 // "Transferring files"
QString remainingStatus(qsizetype left, qint64 initial); // "4 of 5 remaining"
QString finishedTransferring();                          // "Finished transferring"
QString transferInterrupted();                           // "Transfer interrupted"
QString noReceiveProgress();                             // "No receive progress for 60 seconds"
QString megabytesOf(const QString& received, const QString& total); // "1.5 MB of 12.0 MB"
QString transferWindowTitle();                                      // "Sync PDFs"
QString connectCommand();                                           // "Connect"
QString disconnectCommand();                                        // "Disconnect"
QString fetchCommand();                                             // "Fetch"
QString stopCommand();                                              // "Stop"
QString moreMenu();                                                 // "More"
QString resetCommand();                                             // "Reset"
QString acceptCommand();                                            // "Accept"
QString declineCommand();                                           // "Decline"
QString invitationTitle(const QString& peer);                       // "Connect from X?"
QString invitationMessage(const QString& peer); // "X wants to sync with your library."
// After a row's name: "claimed by two devices"
QString contestedIdentity();
// A contested row's tooltip: why it cannot be connected to.
QString contestedIdentityExplained();
QString overallProgress(); // "Overall progress"
QString receiving();       // "Receiving"
QString waiting();         // "Waiting…"

} // namespace common::peer

/*
 * Holds the discovery names and the transfer window's wording for syncing between devices. The
 * discovery names are returned as references to static strings, the window's texts by value. Most
 * of those are fixed, and a few are put together from counts, amounts or a peer's name given by
 * the caller.
 */
#include "common/PeerTexts.h"

#include "basekit/StringHelpers.h"

namespace common::peer {

// Two copies find each other only while both use the same text, so a change here cuts this one off
// from copies that keep the old one.
const QString& serviceType() {
    static const QString text = QStringLiteral("lumetra-peer");
    return text;
}

const QString& peerName() {
    static const QString text = QStringLiteral("Lumetra Linux");
    return text;
}

const QString& deviceTypeKey() {
    static const QString text = QStringLiteral("deviceType");
    return text;
}

const QString& deviceTypeThisDevice() {
    static const QString text = QStringLiteral("Mac");
    return text;
}

QString checkingForMissingMedia() {
    return QStringLiteral("Checking for missing media…");
}

QString missingMediaStatus(qsizetype count) {
    // Zero has a sentence of its own, and only exactly 1 takes the singular: 0 gives "No Missing
    // Media", 1 "Missing 1 media item" and 3 "Missing 3 media items".
    if (count == 0) return QStringLiteral("No Missing Media");
    return QStringLiteral("Missing ") + basekit::countText(count) + QStringLiteral(" media ") +
           (count == 1 ? QStringLiteral("item") : QStringLiteral("items"));
}

QString transferringFiles() {
    return QStringLiteral("Transferring files");
}

// The first number is what is still to come, not what is done: with 5 files at the start and 1
// received, the call is (4, 5).
QString remainingStatus(qsizetype left, qint64 initial) {
    return basekit::countText(left) + QStringLiteral(" of ") + basekit::countText(initial) +
           QStringLiteral(" remaining");
}

QString finishedTransferring() {
    return QStringLiteral("Finished transferring");
}

QString transferInterrupted() {
    return QStringLiteral("Transfer interrupted");
}

QString noReceiveProgress() {
    // The 60 is part of the text and does not follow a change to a timeout kept elsewhere.
    return QStringLiteral("No receive progress for 60 seconds");
}

// Takes numbers already formatted as text, so rounding and decimal places are the caller's choice.
QString megabytesOf(const QString& received, const QString& total) {
    return received + QStringLiteral(" MB of ") + total + QStringLiteral(" MB");
}

QString transferWindowTitle() {
    return QStringLiteral("Sync PDFs");
}

QString connectCommand() {
    return QStringLiteral("Connect");
}

QString disconnectCommand() {
    return QStringLiteral("Disconnect");
}

QString fetchCommand() {
    return QStringLiteral("Fetch");
}

QString stopCommand() {
    return QStringLiteral("Stop");
}

QString moreMenu() {
    return QStringLiteral("More");
}

QString resetCommand() {
    return QStringLiteral("Reset");
}

QString acceptCommand() {
    return QStringLiteral("Accept");
}

QString declineCommand() {
    return QStringLiteral("Decline");
}

QString invitationTitle(const QString& peer) {
    // The name is joined on instead of going through arg(), so a peer name that contains "%1" is
    // shown as it is.
    return QStringLiteral("Connect from ") + peer + u'?';
}

QString invitationMessage(const QString& peer) {
    return peer + QStringLiteral(" wants to sync with your library.");
}

QString contestedIdentity() {
    return QStringLiteral("claimed by two devices");
}

QString contestedIdentityExplained() {
    // Adjacent literals join into one line without breaks; the space at the end of a piece is what
    // separates the words.
    return QStringLiteral(
        "Two devices on the network claim to be this one, and there is no telling "
        "which is real. It cannot be connected to, nor its invitations "
        "accepted, until one of them has been quiet for a while.");
}

QString overallProgress() {
    return QStringLiteral("Overall progress");
}

QString receiving() {
    return QStringLiteral("Receiving");
}

QString waiting() {
    return QStringLiteral("Waiting…");
}

} // namespace common::peer

// The commands of MediaTransferViewModel and the request loop. Each command acts only in the
// statuses where its button is enabled and is silent elsewhere; only stopMultipeer() says why it
// declined.
#include "peerkit/MediaTransferViewModel.h"

#include "peerkit/Loggers.h"

#include "basekit/Loggers.h"
#include "common/PeerTexts.h"
#include "platform/log/LogText.h"

#include <QPointer>

namespace peerkit {

using namespace std::chrono_literals;

// Hands the user's answer to the stored handler and leaves no invitation pending. With no handler
// stored, nothing is emitted or answered.
void MediaTransferViewModel::respondToInvitation(bool accept) {
    // Taken out first, so an answer that re-enters cannot answer twice.
    std::function<void(bool)> handler = std::move(pendingInvitationHandler_);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly;
    // hasPendingInvitation() reads it.
    pendingInvitationHandler_ = nullptr;
    // Cleared before the handler runs, because didReceiveInvitationFromPeer() declines newcomers
    // for as long as this is set.
    pendingInvitation_.reset();
    if (handler) {
        emit pendingInvitationHandlerChanged();
        handler(accept);
    }
}

void MediaTransferViewModel::reloadMissingMedia(std::function<void()> between) {
    setStatusString(common::peer::checkingForMissingMedia());
    // The load may finish after the view model is gone, hence the QPointer. `between` runs only
    // past that check, so a callback given here may use the view model.
    missingMediaManager_->getMissingMedia([self = QPointer(this), between = std::move(between)] {
        if (!self) return;
        if (between) between();
        self->updateStatusString();
    });
}

void MediaTransferViewModel::startDiscovery() {
    multiPeerManager_->startAdvertising();
    multiPeerManager_->startBrowsing();
    loops_.startBrowserRefreshLoop();
    loops_.startZombiePruneLoop();
    idleSince_ = clock_->now();
}

// Stops the discovery loops, the idle shutdown and the connect timeout. The stall check, the
// delayed progress clear and the detached tasks keep running.
void MediaTransferViewModel::cancelTasks() {
    loops_.cancelIdleShutdown();
    connectTimeoutTask_.cancel();
    loops_.stopBrowserRefreshLoop();
    loops_.stopZombiePruneLoop();
}

void MediaTransferViewModel::startMultipeer() {
    basekit::log::ui().log("Start multipeer");
    // Standby starts discovery and reloads, Connecting and Connected only reload, and Transferring
    // does neither: a reload would replace the status line of the running transfer.
    const ConnectionStatus before = connectionStatus_;
    setShouldCloseWindow(false);
    loops_.windowFocusChanged(true);
    loops_.cancelIdleShutdown();
    if (before == ConnectionStatus::Standby) startDiscovery();
    if (before == ConnectionStatus::Transferring) return;
    reloadMissingMedia([this] {
        log::multipeer().log(platform::LogMessage("MediaTransferViewModel update display for ") +
                             missingMediaManager_->numberMissing() + " missing media");
    });
}

void MediaTransferViewModel::stopMultipeer() {
    if (connectionStatus_ == ConnectionStatus::Connected ||
        connectionStatus_ == ConnectionStatus::Transferring) {
        // The session and a running transfer go on while the window is closed, with the rows
        // of the peers still connected.
        QList<RemoteMediaLibrary> connected;
        // With rows A, B and C and only B connected, the list shrinks to B.
        for (const RemoteMediaLibrary& library : std::as_const(remoteLibraries_))
            if (connectedPeers_.contains(library.id)) connected << library;
        replaceRemoteLibraries(connected);
        log::multipeer().log("Connected or transferring, don't stop multipeer");
        return;
    }
    log::multipeer().log("Stop multipeer");
    cancelTasks();
    multiPeerManager_->disconnect();
    multiPeerManager_->stopBrowsing();
    multiPeerManager_->stopAdvertising();
    setRemoteLibraries({});
    // The connect watchdog is gone and an invitation still on its way reports nothing: the
    // attempt ends here, so the window opens again ready to connect.
    if (connectionStatus_ == ConnectionStatus::Connecting) {
        setConnectionStatus(ConnectionStatus::Standby);
        setConnectedRemote(std::nullopt);
    }
}

void MediaTransferViewModel::connect(const RemoteMediaLibrary& remote) {
    if (connectionStatus_ != ConnectionStatus::Standby) return;
    // Asks the manager for the current state, since `remote` is the caller's copy and its
    // contested flag may be out of date.
    if (multiPeerManager_->isContested(remote.id)) {
        log::multipeer().log("Connect refused: two devices claim the identity of " +
                             platform::quotedForLog(remote.label));
        return;
    }
    log::multipeer().log("Connect to " + platform::quotedForLog(remote.label));
    if (multiPeerManager_->isBrowsing()) multiPeerManager_->invite(remote.id, 30);
    setConnectionStatus(ConnectionStatus::Connecting);
    scheduleConnectTimeout();
}

void MediaTransferViewModel::scheduleConnectTimeout() {
    connectTimeoutTask_ = clock_->schedule(35s, [this] {
        // The attempt may have ended some other way by now; only one still connecting is taken
        // back to standby.
        if (connectionStatus_ != ConnectionStatus::Connecting) return;
        log::multipeer().error("Connect timed out; reverting to standby");
        multiPeerManager_->disconnect();
        setConnectionStatus(ConnectionStatus::Standby);
        setConnectedRemote(std::nullopt);
    });
}

// The connect timeout is left running, so an attempt that brings no disconnect event still returns
// to standby.
void MediaTransferViewModel::disconnect() {
    if (connectionStatus_ == ConnectionStatus::Standby) return;
    basekit::log::ui().log("Disconnect");
    clearCurrentResource();
    // The status follows when the session reports the peer gone.
    multiPeerManager_->disconnect();
}

// Works from any status and sets the resulting state itself instead of waiting for the session to
// report its peers gone.
void MediaTransferViewModel::resetAndRefresh() {
    basekit::log::ui().log("Reset and refresh");
    cancelTasks();
    multiPeerManager_->stopBrowsing();
    multiPeerManager_->stopAdvertising();
    multiPeerManager_->disconnect();
    multiPeerManager_->resetSession();
    // A peer left in here would keep its row in lostPeer() and would count as a remaining link in
    // didDisconnect().
    connectedPeers_.clear();
    setConnectionStatus(ConnectionStatus::Standby);
    setConnectedRemote(std::nullopt);
    endActivity();
    clearCurrentResource();
    setRemoteLibraries({});
    // Discovery restarts only once the list has loaded; foundPeer() then fills the emptied rows
    // again.
    reloadMissingMedia([self = QPointer(this)] {
        if (self) self->startDiscovery();
    });
}

void MediaTransferViewModel::startTransfer() {
    if (connectionStatus_ != ConnectionStatus::Connected) return;
    basekit::log::ui().log("Transfer");
    // Has to come before requestMissingMedia(), which returns at once in any other status.
    setConnectionStatus(ConnectionStatus::Transferring);
    setStatusString(common::peer::transferringFiles());
    setFractionTransferred(missingMediaManager_->fractionTransferred());
    // Counts failures for this run only; the end of the run reads it to choose between a reload
    // and a recount.
    transferFailureCount_ = 0;
    clearCurrentResource();
    requestMissingMedia();
}

void MediaTransferViewModel::stopTransfer() {
    if (connectionStatus_ != ConnectionStatus::Transferring) return;
    basekit::log::ui().log("Stop transfer");
    // Changed first, so a late callback that asks for the next file finds the run over. A file
    // still arriving is dropped in didFinishReceivingResource() if its request is no longer open.
    setConnectionStatus(ConnectionStatus::Connected);
    clearCurrentResource();
    reloadMissingMedia();
}

// One step of the loop: it sends a single request and returns, and the file's arrival, a refusal,
// a failed store or the asked peer's leaving calls it again. With three files missing and the
// second refused, calls one to three each send a request, and the fourth finds none and ends the
// run with a failure count of 1.
void MediaTransferViewModel::requestMissingMedia() {
    if (connectionStatus_ != ConnectionStatus::Transferring) return;
    if (const std::optional<QByteArray> request = missingMediaManager_->nextMissingMediaData()) {
        setStatusString(
            common::peer::remainingStatus(missingMediaManager_->numberMissing(),
                                          missingMediaManager_->initialNumberOfMissingFiles()));
        multiPeerManager_->sendData(*request);
        // Records who was asked, so that files from other peers are refused and a leaving peer can
        // end the request.
        missingMediaManager_->setAskedPeers(multiPeerManager_->connectedPeers());
        return;
    }
    // Set before the finishedTransferring() hook, so an override already sees the link as
    // connected and idle.
    setConnectionStatus(ConnectionStatus::Connected);
    clearCurrentResource();
    setStatusString(common::peer::finishedTransferring());
    finishedTransferring();
    // Read now, because a transfer started within the next two seconds resets the count to 0.
    const bool refusals = transferFailureCount_ > 0;
    // Two seconds later the status shows what is still missing; nothing cancels this.
    detach(2s, [this, refusals] {
        // Requested items have left the list, so after failures only a fresh load shows those
        // files as missing again; without failures the present count will do.
        if (refusals)
            reloadMissingMedia();
        else
            updateStatusString();
    });
}

} // namespace peerkit

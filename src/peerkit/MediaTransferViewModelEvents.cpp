// The peer events of MediaTransferViewModel: discovery, invitations, connections and the files
// that arrive.
#include "peerkit/MediaTransferViewModel.h"

#include "peerkit/Loggers.h"
#include "peerkit/PeerNames.h"

#include "basekit/Loggers.h"
#include "common/PeerTexts.h"
#include "platform/log/LogText.h"
#include "platform/peer/FreeSpace.h"

#include <QFile>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace peerkit {

using namespace std::chrono_literals;
using platform::LogLevel;
using platform::quotedForLog;
using platform::peer::PeerID;
using platform::peer::Progress;

namespace {

// A beacon's discovery information as a log line shows it: its first pairs, each bounded.
platform::LogMessage describe(const std::optional<DiscoveryInfo>& info) {
    if (!info) return "?";
    constexpr qsizetype shown = 4;
    QStringList keys = info->keys();
    keys.sort();
    platform::LogMessage text = "[";
    for (qsizetype i = 0; i < std::min(keys.size(), shown); ++i)
        text += (i > 0 ? platform::LogMessage(", ") : platform::LogMessage("")) +
                quotedForLog(keys[i], 32) + ": " + quotedForLog(info->value(keys[i]), 32);
    if (keys.size() > shown) text += ", …";
    return text + "]";
}

} // namespace

bool MediaTransferViewModel::LoggedPeers::lately(std::chrono::milliseconds now,
                                                 const PeerID& peer) {
    if (now - since >= 1min) {
        previous = now - since >= 2min ? QSet<QUuid>() : std::exchange(current, {});
        current.clear();
        since = now;
    }
    return current.contains(peer.instance()) || previous.contains(peer.instance());
}

OutsideTrafficLog& MediaTransferViewModel::trafficLog() const {
    return multiPeerManager_->outsideTrafficLog();
}

std::optional<DiscoveryInfo> MediaTransferViewModel::discoveryInfo() {
    return DiscoveryInfo{{common::peer::deviceTypeKey(), common::peer::deviceTypeThisDevice()}};
}

void MediaTransferViewModel::foundPeer(MultiPeerManager& manager, const PeerID& peer,
                                       const std::optional<DiscoveryInfo>& info) {
    if (!loggedFound_.lately(clock_->uptime(), peer) &&
        trafficLog().write(log::multipeer(), LogLevel::Default, [&] {
            return "Browser found peer: " + quotedForLog(peer.displayName()) +
                   " with discoveryInfo: " + describe(info);
        }))
        loggedFound_.current.insert(peer.instance());
    // A peer is its identity: another identity that gives the same name is another row.
    const RemoteMediaLibrary found{peer, peer.displayName(), deviceType(info), clock_->now(),
                                   manager.isContested(peer)};
    for (RemoteMediaLibrary& library : remoteLibraries_) {
        if (library.id != peer) continue;
        if (connectedRemote_ && connectedRemote_->id == peer)
            library.lastSeen = clock_->now(); // the connected remote keeps its record
        else
            library = found;
        emit remoteLibrariesChanged();
        return;
    }
    remoteLibraries_ << found;
    emit remoteLibrariesChanged();
}

void MediaTransferViewModel::lostPeer(MultiPeerManager&, const PeerID& peer) {
    if (!loggedLost_.lately(clock_->uptime(), peer) &&
        trafficLog().write(log::multipeer(), LogLevel::Default, [&] {
            return "Browser lost peer: " + quotedForLog(peer.displayName());
        }))
        loggedLost_.current.insert(peer.instance());
    // A connected peer's row stays while its link lives, whatever its beacons do.
    if (connectedPeers_.contains(peer)) return;
    dropRowOfGonePeer(peer);
    if (connectedRemote_ && connectedRemote_->id == peer) setConnectedRemote(std::nullopt);
}

void MediaTransferViewModel::dropRowOfGonePeer(const PeerID& peer) {
    if (connectedPeers_.contains(peer) || multiPeerManager_->hears(peer)) return;
    const qsizetype removed = remoteLibraries_.removeIf(
        [&](const RemoteMediaLibrary& library) { return library.id == peer; });
    if (removed > 0) emit remoteLibrariesChanged();
}

void MediaTransferViewModel::peerContestChanged(MultiPeerManager&, const PeerID& peer,
                                                bool contested) {
    if (contested)
        trafficLog().write(log::multipeer(), LogLevel::Default, [&] {
            return "Two devices claim the identity of: " + quotedForLog(peer.displayName());
        });
    for (RemoteMediaLibrary& library : remoteLibraries_) {
        if (library.id != peer || library.contested == contested) continue;
        library.contested = contested;
        emit remoteLibrariesChanged();
    }
}

void MediaTransferViewModel::didReceiveInvitationFromPeer(
    MultiPeerManager&, const PeerID& peer, std::function<void(bool)> invitationHandler) {
    trafficLog().write(log::multipeer(), LogLevel::Default,
                       "Received invitation from: " + quotedForLog(peer.displayName()));
    // One invitation is before the user at a time, and its answer goes to the identity it
    // names. The manager hands on the next once this one ended; one that came anyway would be
    // declined and change nothing the user sees.
    if (pendingInvitation_) {
        trafficLog().write(log::multipeer(), LogLevel::Default,
                           "Declined invitation from: " + quotedForLog(peer.displayName()) +
                               " while another waits for an answer");
        invitationHandler(false);
        return;
    }
    pendingInvitation_ = peer;
    setPendingInvitationHandler(std::move(invitationHandler));
    setIncomingInvitationPeerName(shownInviterName(peer, remoteLibraries_));
    setShowingIncomingInvitation(true);
}

void MediaTransferViewModel::didWithdrawInvitation(MultiPeerManager&, const PeerID& peer,
                                                   const QString& reason) {
    trafficLog().write(log::multipeer(), LogLevel::Default,
                       "Invitation from: " + quotedForLog(peer.displayName()) +
                           " ended unanswered: " + quotedForLog(reason, 200));
    if (pendingInvitation_ != peer) return;
    pendingInvitation_.reset();
    setPendingInvitationHandler(nullptr);
    setShowingIncomingInvitation(false);
}

void MediaTransferViewModel::didConnect(const PeerID& peer) {
    trafficLog().write(log::multipeer(), LogLevel::Default,
                       "MPC did connect to: " + quotedForLog(peer.displayName()));
    connectTimeoutTask_.cancel();
    if (!connectedPeers_.contains(peer)) connectedPeers_ << peer;
    // A peer that joins leaves a running transfer with the others running.
    if (connectionStatus_ != ConnectionStatus::Transferring)
        setConnectionStatus(ConnectionStatus::Connected);
    setConnectedRemote(recordOf(peer));
    if (!energyActivityToken_)
        energyActivityToken_ = activity_->begin(QStringLiteral("Multipeer connection"));
}

RemoteMediaLibrary MediaTransferViewModel::recordOf(const PeerID& peer) {
    for (const RemoteMediaLibrary& library : std::as_const(remoteLibraries_))
        if (library.id == peer) return library;
    const RemoteMediaLibrary record{peer, peer.displayName(), DeviceType::Unknown, clock_->now()};
    remoteLibraries_ << record;
    emit remoteLibrariesChanged();
    return record;
}

void MediaTransferViewModel::didDisconnect(const PeerID& peer) {
    trafficLog().write(log::multipeer(), LogLevel::Default,
                       "Peer disconnected from: " + quotedForLog(peer.displayName()));
    connectedPeers_.removeOne(peer);
    dropRowOfGonePeer(peer);
    const bool requesting = missingMediaManager_->openRequest().has_value();
    // A request the peer was asked ends with its session.
    missingMediaManager_->peerLeft(peer);
    if (!connectedPeers_.isEmpty()) {
        // Another peer stays: the window goes on with it, and only what the one that left held
        // ends. A request that only it still owed counts as refused, and the run goes on.
        if (connectedRemote_ && connectedRemote_->id == peer)
            setConnectedRemote(recordOf(connectedPeers_.last()));
        if (requesting && !missingMediaManager_->openRequest() &&
            connectionStatus_ == ConnectionStatus::Transferring) {
            clearCurrentResource();
            ++transferFailureCount_;
            requestMissingMedia();
        }
        return;
    }
    connectTimeoutTask_.cancel();
    setConnectedRemote(std::nullopt);
    clearCurrentResource();
    // The list is loaded afresh when a request ended here, since the request took its item off.
    setConnectionStatus(ConnectionStatus::Standby);
    if (requesting)
        reloadMissingMedia();
    else
        updateStatusString();
    idleSince_ = clock_->now();
    if (!loops_.windowHasFocus()) loops_.scheduleIdleShutdown();
    endActivity();
}

void MediaTransferViewModel::endActivity() {
    energyActivityToken_.reset();
}

void MediaTransferViewModel::didSendMedia(MultiPeerManager&) {
    // A file went to a peer that asked for it: the line is the traffic's.
    trafficLog().write(basekit::log::ui(), LogLevel::Default, "Set sentMedia to true");
    setSentMedia(true);
}

void MediaTransferViewModel::didReceiveData(MultiPeerManager& manager, const QByteArray& data,
                                            const PeerID& from) {
    // A refusal of this side's request: count it and go on with the next file.
    missingMediaManager_->receiveData(data, manager, from, [self = QPointer(this)] {
        if (!self) return;
        ++self->transferFailureCount_;
        self->requestMissingMedia();
    });
}

bool MediaTransferViewModel::shouldReceiveResource(MultiPeerManager&, const QString& name,
                                                   qint64 size, const PeerID& from) {
    // Only the answer to this side's open request, from a peer it was asked of, is written.
    if (!missingMediaManager_->takesFile(name, from)) {
        trafficLog().write(log::multipeer(), LogLevel::Default,
                           "Refused unrequested resource: " + quotedForLog(name));
        return false;
    }
    const std::optional<QString>& folder = missingMediaManager_->baseDirectoryURL();
    if (folder && !platform::peer::hasRoomFor(*folder, size)) {
        // The file asked for cannot be stored: the run ends as with a file that failed.
        missingMediaManager_->clearOpenRequest();
        QMetaObject::invokeMethod(
            this,
            [this, name] { resourceFailed(name, QStringLiteral("Not enough free disk space")); },
            Qt::QueuedConnection);
        return false;
    }
    return true;
}

void MediaTransferViewModel::didStartReceivingResource(MultiPeerManager&, const QString& name,
                                                       const PeerID&,
                                                       std::shared_ptr<Progress> progress) {
    trafficLog().write(log::multipeer(), LogLevel::Default,
                       "didStartReceivingResource: " + quotedForLog(name));
    clearCurrentResource();
    setCurrentResourceName(name);
    updateResourceProgress(*progress);
    observedProgress_ = progress;
    resourceProgressObservation_ =
        QObject::connect(progress.get(), &Progress::changed, this,
                         [this, raw = progress.get()] { updateResourceProgress(*raw); });
}

void MediaTransferViewModel::updateResourceProgress(const Progress& progress) {
    setCurrentResourceFraction(progress.fractionCompleted());
    setCurrentResourceCompletedUnitCount(progress.completedUnitCount());
    setCurrentResourceTotalUnitCount(progress.totalUnitCount());
    if (currentResourceName_ && connectionStatus_ == ConnectionStatus::Transferring)
        scheduleResourceStallCheck(*currentResourceName_, currentResourceCompletedUnitCount_);
}

void MediaTransferViewModel::scheduleResourceStallCheck(const QString& name,
                                                        qint64 completedUnitCount) {
    resourceStallTask_ = clock_->schedule(60s, [this, name, completedUnitCount] {
        if (currentResourceName_ == name &&
            currentResourceCompletedUnitCount_ == completedUnitCount &&
            connectionStatus_ == ConnectionStatus::Transferring)
            resourceFailed(name, common::peer::noReceiveProgress());
    });
}

void MediaTransferViewModel::didFinishReceivingResource(MultiPeerManager&, const QString& name,
                                                        const PeerID& from, const QString& path) {
    trafficLog().write(log::multipeer(), LogLevel::Default,
                       "Received resource named: " + quotedForLog(name) + " at " +
                           quotedForLog(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded),
                                        platform::logQuoteLength));
    if (!missingMediaManager_->awaitsFile(name, from)) {
        // The request ended while the file came (the run was stopped or ended).
        trafficLog().write(log::multipeer(), LogLevel::Default,
                           "Dropped a resource no longer asked for: " + quotedForLog(name));
        QFile::remove(path);
        return;
    }
    resourceStallTask_.cancel();
    const QPointer<MediaTransferViewModel> self(this);
    missingMediaManager_->receiveResource(
        name, path,
        [self] {
            if (!self) return;
            self->scheduleResourceProgressClear();
            self->setFractionTransferred(self->missingMediaManager_->fractionTransferred());
            self->requestMissingMedia();
        },
        // A file that could not be stored counts as one the peer lacked, and the run goes on.
        [self] {
            if (!self) return;
            ++self->transferFailureCount_;
            self->requestMissingMedia();
        });
}

void MediaTransferViewModel::scheduleResourceProgressClear() {
    clearResourceProgressTask_ = clock_->schedule(3s, [this] { clearCurrentResource(); });
}

void MediaTransferViewModel::didFailReceivingResource(MultiPeerManager&, const QString& name,
                                                      const PeerID&, const QString& reason) {
    resourceFailed(name, reason);
}

void MediaTransferViewModel::resourceFailed(const QString& name, const QString& reason) {
    trafficLog().write(log::multipeer(), LogLevel::Error,
                       "Resource receive failed: " + quotedForLog(name) +
                           ", reason: " + quotedForLog(reason, 200));
    if (connectionStatus_ != ConnectionStatus::Transferring) {
        clearCurrentResource();
        return;
    }
    setConnectionStatus(ConnectionStatus::Connected);
    setStatusString(common::peer::transferInterrupted());
    clearCurrentResource();
    // "Transfer interrupted" stays until the fresh list is counted.
    missingMediaManager_->getMissingMedia([self = QPointer(this)] {
        if (self) self->updateStatusString();
    });
}

} // namespace peerkit

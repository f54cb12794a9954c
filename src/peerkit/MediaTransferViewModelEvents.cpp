// The peer events of MediaTransferViewModel: discovery, invitations, connections and the files
// that arrive.
#include "peerkit/MediaTransferViewModel.h"

#include "peerkit/Loggers.h"

#include "basekit/Loggers.h"
#include "common/PeerTexts.h"
#include "platform/peer/FreeSpace.h"

#include <QPointer>
#include <QUrl>

namespace peerkit {

using namespace std::chrono_literals;
using platform::peer::PeerID;
using platform::peer::Progress;

namespace {

QString describe(const std::optional<DiscoveryInfo>& info) {
    if (!info) return QStringLiteral("?");
    QStringList pairs;
    for (auto it = info->cbegin(); it != info->cend(); ++it)
        pairs << it.key() + QStringLiteral(": ") + it.value();
    pairs.sort();
    return u'[' + pairs.join(QStringLiteral(", ")) + u']';
}

} // namespace

std::optional<DiscoveryInfo> MediaTransferViewModel::discoveryInfo() {
    return DiscoveryInfo{{common::peer::deviceTypeKey(), common::peer::deviceTypeThisDevice()}};
}

void MediaTransferViewModel::foundPeer(MultiPeerManager&, const PeerID& peer,
                                       const std::optional<DiscoveryInfo>& info) {
    log::multipeer().logPublic(QStringLiteral("Browser found peer: ") + peer.displayName() +
                               QStringLiteral(" with discoveryInfo: ") + describe(info));
    const DeviceType device = deviceType(info);
    const QString name = peer.displayName();
    for (RemoteMediaLibrary& library : remoteLibraries_) {
        if (library.id.displayName() != name) continue;
        if (connectedRemote_ && connectedRemote_->id.displayName() == name)
            library.lastSeen = clock_->now(); // the connected remote keeps its peer
        else
            library = RemoteMediaLibrary{peer, name, device, clock_->now()};
        emit remoteLibrariesChanged();
        return;
    }
    remoteLibraries_ << RemoteMediaLibrary{peer, name, device, clock_->now()};
    emit remoteLibrariesChanged();
}

void MediaTransferViewModel::lostPeer(MultiPeerManager&, const PeerID& peer) {
    log::multipeer().logPublic(QStringLiteral("Browser lost peer: ") + peer.displayName());
    const qsizetype removed = remoteLibraries_.removeIf(
        [&](const RemoteMediaLibrary& library) { return library.id == peer; });
    if (removed > 0) emit remoteLibrariesChanged();
    if (connectedRemote_ && connectedRemote_->id == peer) setConnectedRemote(std::nullopt);
}

void MediaTransferViewModel::didReceiveInvitationFromPeer(
    MultiPeerManager&, const PeerID& peer, std::function<void(bool)> invitationHandler) {
    log::multipeer().logPublic(QStringLiteral("Received invitation from: ") + peer.displayName());
    setPendingInvitationHandler(std::move(invitationHandler));
    setIncomingInvitationPeerName(peer.displayName());
    setShowingIncomingInvitation(true);
}

void MediaTransferViewModel::didConnect(const PeerID& peer) {
    log::multipeer().logPublic(QStringLiteral("MPC did connect to: ") + peer.displayName());
    connectTimeoutTask_.cancel();
    setConnectionStatus(ConnectionStatus::Connected);
    std::optional<RemoteMediaLibrary> record;
    for (const RemoteMediaLibrary& library : remoteLibraries_)
        if (library.id == peer) {
            record = library;
            break;
        }
    if (!record)
        for (const RemoteMediaLibrary& library : remoteLibraries_)
            if (library.id.displayName() == peer.displayName()) {
                record = library;
                break;
            }
    if (!record) {
        record = RemoteMediaLibrary{peer, peer.displayName(), DeviceType::Unknown, clock_->now()};
        remoteLibraries_ << *record;
        emit remoteLibrariesChanged();
    }
    setConnectedRemote(record);
    if (!energyActivityToken_)
        energyActivityToken_ = activity_->begin(QStringLiteral("Multipeer connection"));
}

void MediaTransferViewModel::didDisconnect(const PeerID& peer) {
    log::multipeer().logPublic(QStringLiteral("Peer disconnected from: ") + peer.displayName());
    connectTimeoutTask_.cancel();
    setConnectedRemote(std::nullopt);
    clearCurrentResource();
    setConnectionStatus(ConnectionStatus::Standby);
    updateStatusString();
    idleSince_ = clock_->now();
    if (!loops_.windowHasFocus()) loops_.scheduleIdleShutdown();
    endActivity();
}

void MediaTransferViewModel::endActivity() {
    energyActivityToken_.reset();
}

void MediaTransferViewModel::didSendMedia(MultiPeerManager&) {
    basekit::log::ui().log(QStringLiteral("Set sentMedia to true"));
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
                                                   qint64 size, const PeerID&) {
    // Only the answer to this side's open request is written to disk.
    if (missingMediaManager_->openRequest() != name) {
        log::multipeer().logPublic(QStringLiteral("Refused unrequested resource: ") + name);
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
    log::multipeer().logPublic(QStringLiteral("didStartReceivingResource: ") + name);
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
                                                        const PeerID&, const QString& path) {
    log::multipeer().logPublic(QStringLiteral("Received resource named: ") + name +
                               QStringLiteral(" at ") +
                               QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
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
    log::multipeer().errorPublic(QStringLiteral("Resource receive failed: ") + name +
                                 QStringLiteral(", reason: ") + reason);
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

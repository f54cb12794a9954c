#include "peerkit/MediaTransferViewModel.h"

#include "common/PeerTexts.h"

#include <QLocale>

namespace peerkit {

using namespace std::chrono_literals;

MediaTransferViewModel::MediaTransferViewModel(
    const QString& name, const QString& serviceType,
    std::unique_ptr<MissingMediaManager> missingMediaManager, Environment environment)
    : clock_(std::move(environment.clock))
    , activity_(std::move(environment.activity))
    , statusString_(common::peer::checkingForMissingMedia())
    , multiPeerManager_(std::make_unique<MultiPeerManager>(name, serviceType, clock_))
    , missingMediaManager_(std::move(missingMediaManager))
    , loops_(*this, clock_) {
    Q_ASSERT(missingMediaManager_);
    multiPeerManager_->setDelegate(this);
}

MediaTransferViewModel::~MediaTransferViewModel() {
    cancelTasks();
    QObject::disconnect(resourceProgressObservation_);
    multiPeerManager_->setDelegate(nullptr);
    multiPeerManager_->stopBrowsing();
    multiPeerManager_->stopAdvertising();
}

void MediaTransferViewModel::setRemoteLibraries(const QList<RemoteMediaLibrary>& value) {
    // Records compare by their peer, so the same peers in the same order are no change.
    if (remoteLibraries_ == value) {
        remoteLibraries_ = value;
        return;
    }
    remoteLibraries_ = value;
    emit remoteLibrariesChanged();
}

void MediaTransferViewModel::replaceRemoteLibraries(const QList<RemoteMediaLibrary>& libraries) {
    remoteLibraries_ = libraries;
    emit remoteLibrariesChanged();
}

void MediaTransferViewModel::setConnectionStatus(ConnectionStatus value) {
    if (connectionStatus_ == value) return;
    // A run's end ends its request: a file that comes for it later is not taken.
    if (connectionStatus_ == ConnectionStatus::Transferring)
        missingMediaManager_->clearOpenRequest();
    connectionStatus_ = value;
    emit connectionStatusChanged();
}

void MediaTransferViewModel::setStatusString(const QString& value) {
    if (statusString_ == value) return;
    statusString_ = value;
    emit statusStringChanged();
}

void MediaTransferViewModel::setFractionTransferred(float value) {
    if (fractionTransferred_ == value) return;
    fractionTransferred_ = value;
    emit fractionTransferredChanged();
}

void MediaTransferViewModel::setCurrentResourceName(const std::optional<QString>& value) {
    if (currentResourceName_ == value) return;
    currentResourceName_ = value;
    emit currentResourceNameChanged();
}

void MediaTransferViewModel::setCurrentResourceFraction(double value) {
    if (currentResourceFraction_ == value) return;
    currentResourceFraction_ = value;
    emit currentResourceFractionChanged();
}

void MediaTransferViewModel::setCurrentResourceCompletedUnitCount(qint64 value) {
    if (currentResourceCompletedUnitCount_ == value) return;
    currentResourceCompletedUnitCount_ = value;
    emit currentResourceCompletedUnitCountChanged();
}

void MediaTransferViewModel::setCurrentResourceTotalUnitCount(qint64 value) {
    value = std::max<qint64>(value, 0);
    if (currentResourceTotalUnitCount_ == value) return;
    currentResourceTotalUnitCount_ = value;
    emit currentResourceTotalUnitCountChanged();
}

void MediaTransferViewModel::setConnectedRemote(const std::optional<RemoteMediaLibrary>& value) {
    // A record of the same peer replaces the one held without a notification.
    const bool changed = connectedRemote_ != value;
    connectedRemote_ = value;
    if (changed) emit connectedRemoteChanged();
}

void MediaTransferViewModel::setShowingIncomingInvitation(bool value) {
    if (showingIncomingInvitation_ == value) return;
    showingIncomingInvitation_ = value;
    emit showingIncomingInvitationChanged();
}

void MediaTransferViewModel::setIncomingInvitationPeerName(const QString& value) {
    if (incomingInvitationPeerName_ == value) return;
    incomingInvitationPeerName_ = value;
    emit incomingInvitationPeerNameChanged();
}

void MediaTransferViewModel::setShouldCloseWindow(bool value) {
    if (shouldCloseWindow_ == value) return;
    shouldCloseWindow_ = value;
    emit shouldCloseWindowChanged();
}

void MediaTransferViewModel::setPendingInvitationHandler(std::function<void(bool)> handler) {
    const bool had = bool(pendingInvitationHandler_);
    // A handler replaced before it was called is let go unanswered.
    pendingInvitationHandler_ = std::move(handler);
    // Functions cannot be compared: a new handler is always a change.
    if (had || pendingInvitationHandler_) emit pendingInvitationHandlerChanged();
}

void MediaTransferViewModel::setSentMedia(bool value) {
    resetSentMediaTask_.cancel();
    if (value) resetSentMediaTask_ = clock_->schedule(3s, [this] { setSentMedia(false); });
    if (sentMedia_ == value) return;
    sentMedia_ = value;
    emit sentMediaChanged();
}

bool MediaTransferViewModel::remoteIsConnected(const RemoteMediaLibrary& remote) const {
    // Every peer still connected is marked, not only the last to connect.
    return (connectionStatus_ == ConnectionStatus::Connected ||
            connectionStatus_ == ConnectionStatus::Transferring) &&
           connectedPeers_.contains(remote.id);
}

bool MediaTransferViewModel::isSendingMedia(const RemoteMediaLibrary& remote) const {
    return sentMedia_ && connectedRemote_ && *connectedRemote_ == remote;
}

bool MediaTransferViewModel::isReceivingMedia(const RemoteMediaLibrary& remote) const {
    return currentResourceName_ && connectedRemote_ && *connectedRemote_ == remote;
}

std::optional<QString> MediaTransferViewModel::currentResourceStatus() const {
    if (!currentResourceName_) return std::nullopt;
    const QLocale locale;
    const auto megabytes = [&](qint64 bytes) {
        return locale.toString(double(bytes) / 1'000'000.0, 'f', 1);
    };
    return common::peer::megabytesOf(megabytes(currentResourceCompletedUnitCount_),
                                     megabytes(currentResourceTotalUnitCount_));
}

void MediaTransferViewModel::clearCurrentResource() {
    clearResourceProgressTask_.cancel();
    resourceStallTask_.cancel();
    QObject::disconnect(resourceProgressObservation_);
    resourceProgressObservation_ = {};
    observedProgress_.reset();
    setCurrentResourceName(std::nullopt);
    setCurrentResourceFraction(0);
    setCurrentResourceCompletedUnitCount(0);
    setCurrentResourceTotalUnitCount(0);
}

void MediaTransferViewModel::updateStatusString() {
    setStatusString(common::peer::missingMediaStatus(missingMediaManager_->numberMissing()));
}

void MediaTransferViewModel::windowFocusChanged(bool active) {
    loops_.windowFocusChanged(active);
}

void MediaTransferViewModel::restartBrowsing() {
    multiPeerManager_->restartBrowsing();
}

void MediaTransferViewModel::detach(std::chrono::milliseconds delay, std::function<void()> work) {
    auto slot = detached_.emplace(detached_.end());
    *slot = clock_->schedule(delay, [this, slot, work = std::move(work)] {
        // Let go of the handle first: the work may schedule further tasks.
        auto keep = std::move(work);
        detached_.erase(slot);
        keep();
    });
}

} // namespace peerkit

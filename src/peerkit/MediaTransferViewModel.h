#pragma once

#include "peerkit/ConnectionStatus.h"
#include "peerkit/MissingMediaManager.h"
#include "peerkit/MultiPeerManager.h"
#include "peerkit/MultiPeerManagerDelegate.h"
#include "peerkit/RemoteMediaLibrary.h"
#include "peerkit/TransferLoops.h"
#include "peerkit/TransferLoopsHost.h"

#include "platform/peer/Clock.h"
#include "platform/peer/ProcessActivity.h"

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace peerkit {

// What the transfer runs on: the product's clock and idle inhibitor; tests bring their own.
struct TransferEnvironment {
    std::shared_ptr<platform::peer::Clock> clock = platform::peer::Clock::system();
    std::shared_ptr<platform::peer::ProcessActivity> activity =
        platform::peer::ProcessActivity::system();
};

// The state behind the "Sync PDFs" window: the remote libraries nearby, this device's link to
// one of them, the file being received and the commands that drive a transfer. It is the
// delegate of its MultiPeerManager and owns the background loops. Main thread only.
//
// Every observed field is a property whose change signal fires only when the value really
// changes (records compare by their peer, lists element by element); edits made in place to
// the remote list always notify. Every delay runs on the injected clock, so tests move time.
//
// Split by concern: this file's source holds the state and the questions the views ask,
// MediaTransferViewModelEvents.cpp the peer events and MediaTransferViewModelCommands.cpp the
// commands and the request loop.
class MediaTransferViewModel : public QObject,
                               public MultiPeerManagerDelegate,
                               public TransferLoopsHost {
    Q_OBJECT
    Q_PROPERTY(QList<peerkit::RemoteMediaLibrary> remoteLibraries READ remoteLibraries NOTIFY
                   remoteLibrariesChanged)
    Q_PROPERTY(peerkit::ConnectionStatus connectionStatus READ connectionStatus NOTIFY
                   connectionStatusChanged)
    Q_PROPERTY(QString statusString READ statusString NOTIFY statusStringChanged)
    Q_PROPERTY(float fractionTransferred READ fractionTransferred NOTIFY fractionTransferredChanged)
    Q_PROPERTY(std::optional<QString> currentResourceName READ currentResourceName NOTIFY
                   currentResourceNameChanged)
    Q_PROPERTY(double currentResourceFraction READ currentResourceFraction NOTIFY
                   currentResourceFractionChanged)
    Q_PROPERTY(qint64 currentResourceCompletedUnitCount READ currentResourceCompletedUnitCount
                   NOTIFY currentResourceCompletedUnitCountChanged)
    Q_PROPERTY(qint64 currentResourceTotalUnitCount READ currentResourceTotalUnitCount NOTIFY
                   currentResourceTotalUnitCountChanged)
    Q_PROPERTY(std::optional<peerkit::RemoteMediaLibrary> connectedRemote READ connectedRemote
                   NOTIFY connectedRemoteChanged)
    Q_PROPERTY(bool showingIncomingInvitation READ showingIncomingInvitation WRITE
                   setShowingIncomingInvitation NOTIFY showingIncomingInvitationChanged)
    Q_PROPERTY(QString incomingInvitationPeerName READ incomingInvitationPeerName NOTIFY
                   incomingInvitationPeerNameChanged)
    Q_PROPERTY(bool shouldCloseWindow READ shouldCloseWindow NOTIFY shouldCloseWindowChanged)
    Q_PROPERTY(
        bool pendingInvitation READ hasPendingInvitation NOTIFY pendingInvitationHandlerChanged)
    Q_PROPERTY(bool sentMedia READ sentMedia NOTIFY sentMediaChanged)

public:
    using Environment = TransferEnvironment;

    MediaTransferViewModel(const QString& name, const QString& serviceType,
                           std::unique_ptr<MissingMediaManager> missingMediaManager,
                           Environment environment = {});
    ~MediaTransferViewModel() override;

    // Observed state.
    QList<RemoteMediaLibrary> remoteLibraries() const override { return remoteLibraries_; }
    ConnectionStatus connectionStatus() const override { return connectionStatus_; }
    const QString& statusString() const { return statusString_; }
    float fractionTransferred() const { return fractionTransferred_; }
    const std::optional<QString>& currentResourceName() const { return currentResourceName_; }
    double currentResourceFraction() const { return currentResourceFraction_; }
    qint64 currentResourceCompletedUnitCount() const { return currentResourceCompletedUnitCount_; }
    qint64 currentResourceTotalUnitCount() const { return currentResourceTotalUnitCount_; }
    std::optional<RemoteMediaLibrary> connectedRemote() const { return connectedRemote_; }
    bool showingIncomingInvitation() const { return showingIncomingInvitation_; }
    // The alert resets it when the user answers.
    void setShowingIncomingInvitation(bool value);
    // The inviter's name as the window shows it, told apart from the rows (shownPeerNames).
    const QString& incomingInvitationPeerName() const { return incomingInvitationPeerName_; }
    // Whose invitation waits for the user's answer.
    const std::optional<platform::peer::PeerID>& invitingPeer() const { return pendingInvitation_; }
    bool shouldCloseWindow() const { return shouldCloseWindow_; }
    bool hasPendingInvitation() const { return bool(pendingInvitationHandler_); }
    bool sentMedia() const { return sentMedia_; }
    // Any assignment restarts the 3-second reset; a true value turns false 3 s after the last.
    void setSentMedia(bool value);

    // Plain state.
    MultiPeerManager& multiPeerManager() const { return *multiPeerManager_; }
    MissingMediaManager& missingMediaManager() const { return *missingMediaManager_; }
    int transferFailureCount() const { return transferFailureCount_; }
    bool windowHasFocus() const { return loops_.windowHasFocus(); }
    std::optional<QDateTime> idleSince() const override { return idleSince_; }
    bool holdsActivity() const { return energyActivityToken_ != nullptr; }

    // The questions the views ask.
    QString localDisplayName() const { return multiPeerManager_->displayName(); }
    bool connectButtonEnabled() const { return connectionStatus_ == ConnectionStatus::Standby; }
    bool disconnectButtonEnabled() const {
        return connectionStatus_ == ConnectionStatus::Connected;
    }
    bool transferButtonEnabled() const { return connectionStatus_ == ConnectionStatus::Connected; }
    bool stopTransferButtonEnabled() const {
        return connectionStatus_ == ConnectionStatus::Transferring;
    }
    bool isTransferring() const { return connectionStatus_ == ConnectionStatus::Transferring; }
    bool remoteIsConnected(const RemoteMediaLibrary& remote) const override;
    bool remoteIsHeard(const RemoteMediaLibrary& remote) const override {
        return multiPeerManager_->hears(remote.id);
    }
    bool isSendingMedia(const RemoteMediaLibrary& remote) const;
    bool isReceivingMedia(const RemoteMediaLibrary& remote) const;
    // "1.5 MB of 12.0 MB" (megabytes of 1,000,000 bytes, the current locale's digits); absent
    // without a current file.
    std::optional<QString> currentResourceStatus() const;

    // Commands.
    void acceptInvitation() { respondToInvitation(true); }
    void declineInvitation() { respondToInvitation(false); }
    void respondToInvitation(bool accept);
    void startMultipeer();
    void stopMultipeer();
    void connect(const RemoteMediaLibrary& remote);
    void scheduleConnectTimeout();
    void disconnect();
    void resetAndRefresh();
    void startTransfer();
    void stopTransfer();
    void requestMissingMedia();
    // Called when the request loop runs out of requests.
    virtual void finishedTransferring() {}

    // Window focus, for the idle shutdown.
    void windowFocusChanged(bool active);

    // State upkeep shared by the events and the commands.
    void clearCurrentResource();
    void updateStatusString();

    // MultiPeerManagerDelegate
    std::optional<DiscoveryInfo> discoveryInfo() override;
    void foundPeer(MultiPeerManager& manager, const platform::peer::PeerID& peer,
                   const std::optional<DiscoveryInfo>& info) override;
    void lostPeer(MultiPeerManager& manager, const platform::peer::PeerID& peer) override;
    void peerContestChanged(MultiPeerManager& manager, const platform::peer::PeerID& peer,
                            bool contested) override;
    void didReceiveInvitationFromPeer(MultiPeerManager& manager, const platform::peer::PeerID& peer,
                                      std::function<void(bool)> invitationHandler) override;
    void didWithdrawInvitation(MultiPeerManager& manager, const platform::peer::PeerID& peer,
                               const QString& reason) override;
    void didConnect(const platform::peer::PeerID& peer) override;
    void didDisconnect(const platform::peer::PeerID& peer) override;
    void didSendMedia(MultiPeerManager& manager) override;
    void didReceiveData(MultiPeerManager& manager, const QByteArray& data,
                        const platform::peer::PeerID& from) override;
    bool shouldReceiveResource(MultiPeerManager& manager, const QString& name, qint64 size,
                               const platform::peer::PeerID& from) override;
    void didStartReceivingResource(MultiPeerManager& manager, const QString& name,
                                   const platform::peer::PeerID& from,
                                   std::shared_ptr<platform::peer::Progress> progress) override;
    void didFinishReceivingResource(MultiPeerManager& manager, const QString& name,
                                    const platform::peer::PeerID& from,
                                    const QString& path) override;
    void didFailReceivingResource(MultiPeerManager& manager, const QString& name,
                                  const platform::peer::PeerID& from,
                                  const QString& reason) override;

    // TransferLoopsHost
    void replaceRemoteLibraries(const QList<RemoteMediaLibrary>& libraries) override;
    void setShouldCloseWindow(bool value) override;
    void restartBrowsing() override;

signals:
    void remoteLibrariesChanged();
    void connectionStatusChanged();
    void statusStringChanged();
    void fractionTransferredChanged();
    void currentResourceNameChanged();
    void currentResourceFractionChanged();
    void currentResourceCompletedUnitCountChanged();
    void currentResourceTotalUnitCountChanged();
    void connectedRemoteChanged();
    void showingIncomingInvitationChanged();
    void incomingInvitationPeerNameChanged();
    void shouldCloseWindowChanged();
    void pendingInvitationHandlerChanged();
    void sentMediaChanged();

private:
    // Setters that notify only on a real change.
    void setRemoteLibraries(const QList<RemoteMediaLibrary>& value);
    void setConnectionStatus(ConnectionStatus value);
    void setStatusString(const QString& value);
    void setFractionTransferred(float value);
    void setCurrentResourceName(const std::optional<QString>& value);
    void setCurrentResourceFraction(double value);
    void setCurrentResourceCompletedUnitCount(qint64 value);
    void setCurrentResourceTotalUnitCount(qint64 value);
    void setConnectedRemote(const std::optional<RemoteMediaLibrary>& value);
    void setIncomingInvitationPeerName(const QString& value);
    void setPendingInvitationHandler(std::function<void(bool)> handler);

    // Events' helpers.
    // The listed record of the peer; a new one, appended, when it is not listed.
    RemoteMediaLibrary recordOf(const platform::peer::PeerID& peer);
    // A row lives while its peer is heard or connected: it goes when the later of the two ends.
    void dropRowOfGonePeer(const platform::peer::PeerID& peer);
    void updateResourceProgress(const platform::peer::Progress& progress);
    void scheduleResourceStallCheck(const QString& name, qint64 completedUnitCount);
    void scheduleResourceProgressClear();
    void resourceFailed(const QString& name, const QString& reason);
    void endActivity();

    // The budget of the lines other devices' traffic causes, its manager's.
    OutsideTrafficLog& trafficLog() const;
    // Which peers' coming (or going) was logged in this minute and the one before, so a peer
    // that comes and goes is logged at most once a minute. Only the peers whose line the traffic
    // log wrote are noted in `current`, so its budget bounds both sets.
    struct LoggedPeers {
        QSet<QUuid> current, previous;
        std::chrono::milliseconds since{0};
        // Whether the peer was logged in the last minute or two; starts a new minute when due.
        bool lately(std::chrono::milliseconds now, const platform::peer::PeerID& peer);
    };

    // Commands' helpers.
    // "Checking for missing media…", the reload, then the count; `between` runs before the
    // count is shown.
    void reloadMissingMedia(std::function<void()> between = {});
    void startDiscovery();
    void cancelTasks();
    // A task that nothing cancels but the end of the view model.
    void detach(std::chrono::milliseconds delay, std::function<void()> work);

    std::shared_ptr<platform::peer::Clock> clock_;
    std::shared_ptr<platform::peer::ProcessActivity> activity_;

    QList<RemoteMediaLibrary> remoteLibraries_;
    ConnectionStatus connectionStatus_ = ConnectionStatus::Standby;
    QString statusString_;
    float fractionTransferred_ = 0;
    std::optional<QString> currentResourceName_;
    double currentResourceFraction_ = 0;
    qint64 currentResourceCompletedUnitCount_ = 0;
    qint64 currentResourceTotalUnitCount_ = 0;
    std::optional<RemoteMediaLibrary> connectedRemote_;
    bool showingIncomingInvitation_ = false;
    QString incomingInvitationPeerName_;
    bool shouldCloseWindow_ = false;
    std::function<void(bool)> pendingInvitationHandler_;
    // Whose invitation the handler answers.
    std::optional<platform::peer::PeerID> pendingInvitation_;
    // The peers the session reported connected and not yet gone, in the order they came.
    QList<platform::peer::PeerID> connectedPeers_;
    bool sentMedia_ = false;

    std::unique_ptr<MultiPeerManager> multiPeerManager_;
    platform::peer::TaskHandle resetSentMediaTask_;
    QMetaObject::Connection resourceProgressObservation_;
    std::shared_ptr<platform::peer::Progress> observedProgress_;
    platform::peer::TaskHandle clearResourceProgressTask_;
    platform::peer::TaskHandle resourceStallTask_;
    platform::peer::TaskHandle connectTimeoutTask_;
    std::unique_ptr<MissingMediaManager> missingMediaManager_;
    std::unique_ptr<platform::peer::ProcessActivity::Token> energyActivityToken_;
    int transferFailureCount_ = 0;
    std::optional<QDateTime> idleSince_;
    TransferLoops loops_;
    std::list<platform::peer::TaskHandle> detached_;
    LoggedPeers loggedFound_;
    LoggedPeers loggedLost_;
};

} // namespace peerkit

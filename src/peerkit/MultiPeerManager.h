#pragma once

#include "peerkit/MultiPeerManagerDelegate.h"
#include "peerkit/OutsideTrafficLog.h"

#include "platform/peer/Advertiser.h"
#include "platform/peer/Browser.h"
#include "platform/peer/Clock.h"
#include "platform/peer/Session.h"

#include <QObject>
#include <QTemporaryDir>

#include <deque>
#include <list>
#include <memory>
#include <vector>

namespace peerkit {

// This device on the peer network: its identity, one session, and an advertiser and a browser
// while they run. Transport events are turned into delegate calls, each in a main-thread task
// of its own that finds the delegate when it runs; peers found and lost wait in order for one
// such task, so a flood of beacons costs a task per turn of the event loop, not one each. Sessions
// carry no encryption; a peer's data and files count only once it said hello and was invited by
// this device or accepted by its user. Everything is called on the main thread.
//
// Whom the user is asked about is this manager's choice, so that no one holds the door: one
// invitation is handed to the delegate at a time and the others wait (the advertiser bounds
// them, a share per address) to be handed on after it: a device beaconing in the list from the
// address it invites from first, then the address shown longest ago. An identity the browser
// finds contested is never invited, its invitations are refused (one shown when it became
// contested is withdrawn) and its links store no file. An address the user declined is declined
// unseen for declineMemory, and so is the identity when it beacons from that address.
class MultiPeerManager : public QObject,
                         private platform::peer::SessionDelegate,
                         private platform::peer::AdvertiserDelegate,
                         private platform::peer::BrowserDelegate {
    Q_OBJECT
public:
    MultiPeerManager(
        QString name, QString serviceType,
        std::shared_ptr<platform::peer::Clock> clock = platform::peer::Clock::system());
    ~MultiPeerManager() override;

    // Not owned; the delegate clears itself before it goes.
    void setDelegate(MultiPeerManagerDelegate* delegate) { delegate_ = delegate; }
    MultiPeerManagerDelegate* delegate() const { return delegate_; }

    const QString& name() const { return name_; }
    const QString& serviceType() const { return serviceType_; }
    // The name, a blank and the first group of a new identity: each manager is told apart.
    const QString& displayName() const { return displayName_; }
    const platform::peer::PeerID& peerID() const { return peerID_; }
    platform::peer::Session& session() const { return *session_; }
    // Where received files wait for the delegate; the owner's alone.
    QString receiveFolder() const { return receiveFolder_.path(); }
    QList<platform::peer::PeerID> connectedPeers() const;
    // The budget of every log line that other devices' traffic causes, this manager's, its
    // delegate's and its missing-media manager's alike.
    OutsideTrafficLog& outsideTrafficLog() { return outsideTrafficLog_; }

    void startAdvertising();
    void stopAdvertising();
    void startBrowsing();
    void stopBrowsing();
    bool isAdvertising() const { return advertiser_ != nullptr; }
    bool isBrowsing() const { return browser_ != nullptr; }

    // Restarts browsing on fresh sockets; the peers heard keep their places.
    void restartBrowsing();
    bool isContested(const platform::peer::PeerID& peer) const;
    // Whether the browser hears the peer: found and not lost since.
    bool hears(const platform::peer::PeerID& peer) const;

    static constexpr std::chrono::milliseconds declineMemory{60'000};

    // False, inviting nobody, for a peer not heard lately or contested.
    bool invite(const platform::peer::PeerID& peer, double timeoutSeconds);
    // To every connected peer, or to one.
    void sendData(const QByteArray& data);
    virtual void sendData(const QByteArray& data, const platform::peer::PeerID& peer);
    // To the first connected peer, or to one; each finished send is reported as didSendMedia.
    void sendFile(const QString& path, const QString& name);
    virtual void sendFile(const QString& path, const QString& name,
                          const platform::peer::PeerID& peer);
    void disconnect();
    // A fresh session; the old one is let go two seconds later.
    void resetSession();

private:
    // SessionDelegate
    void peerDidChangeState(platform::peer::Session& session, const platform::peer::PeerID& peer,
                            const QHostAddress& address,
                            platform::peer::SessionState state) override;
    void didReceiveData(platform::peer::Session& session, const QByteArray& data,
                        const platform::peer::PeerID& peer) override;
    bool shouldReceiveResource(platform::peer::Session& session, const QString& name, qint64 size,
                               const platform::peer::PeerID& peer) override;
    void didStartReceivingResource(platform::peer::Session& session, const QString& name,
                                   const platform::peer::PeerID& peer,
                                   std::shared_ptr<platform::peer::Progress> progress) override;
    void didFinishReceivingResource(platform::peer::Session& session, const QString& name,
                                    const platform::peer::PeerID& peer,
                                    const std::optional<QString>& path,
                                    const QString& error) override;
    // AdvertiserDelegate
    void didReceiveInvitation(platform::peer::Advertiser& advertiser,
                              const platform::peer::PeerID& peer, const QHostAddress& address,
                              std::function<void(bool, platform::peer::Session*)> handler) override;
    void invitationWithdrawn(platform::peer::Advertiser& advertiser,
                             const platform::peer::PeerID& peer, const QString& reason) override;
    void didNotStartAdvertising(platform::peer::Advertiser& advertiser,
                                const QString& error) override;
    // BrowserDelegate
    void foundPeer(platform::peer::Browser& browser, const platform::peer::PeerID& peer,
                   const std::optional<QHash<QString, QString>>& info) override;
    void lostPeer(platform::peer::Browser& browser, const platform::peer::PeerID& peer) override;
    void peerContestChanged(platform::peer::Browser& browser, const platform::peer::PeerID& peer,
                            bool contested) override;
    void didNotStartBrowsing(platform::peer::Browser& browser, const QString& error) override;

    struct Discovery {
        enum class Kind { Found, Lost, Contested, Uncontested };
        platform::peer::PeerID peer;
        std::optional<QHash<QString, QString>> info;
        Kind kind;
    };
    struct Invitation {
        platform::peer::PeerID peer;
        QHostAddress address;
        std::function<void(bool, platform::peer::Session*)> answer;
    };
    // Hands the next waiting invitation to the delegate, unless one is with it.
    void showNext();
    void answered(quint64 serial, bool accept);
    bool declinedLately(const platform::peer::PeerID& peer, const QHostAddress& address);
    // Declines, unseen, the waiting invitations that match.
    void declineWaiting(const std::function<bool(const Invitation&)>& matches);
    // Refuses the peer's invitations, the one with the delegate too (withdrawn).
    void withdrawContested(const platform::peer::PeerID& peer);
    void queueDiscovery(Discovery discovery);
    std::unique_ptr<platform::peer::Session> makeSession();
    // Runs the call on a later turn of the main loop, with the delegate of that moment.
    void post(std::function<void(MultiPeerManagerDelegate&)> call);
    // Keeps the object two seconds before letting it go.
    void hold(std::shared_ptr<QObject> object);

    MultiPeerManagerDelegate* delegate_ = nullptr;
    QString name_;
    QString serviceType_;
    platform::peer::PeerID peerID_;
    QString displayName_;
    std::shared_ptr<platform::peer::Clock> clock_;
    OutsideTrafficLog outsideTrafficLog_{clock_};
    QTemporaryDir receiveFolder_;
    std::unique_ptr<platform::peer::Session> session_;
    std::shared_ptr<platform::peer::Advertiser> advertiser_;
    std::shared_ptr<platform::peer::Browser> browser_;
    // The peer last invited: the browser keeps its place for the user who acts on it.
    std::optional<platform::peer::PeerID> inviting_;
    std::deque<Invitation> waiting_;  // oldest first
    std::optional<Invitation> shown_; // with the delegate
    quint64 shownSerial_ = 0;
    // The serial of the invitation last shown from each address that waits.
    QHash<QHostAddress, quint64> lastShown_;
    // When the user last declined each inviter and each inviting address.
    QHash<QUuid, std::chrono::milliseconds> declinedPeers_;
    QHash<QHostAddress, std::chrono::milliseconds> declinedAddresses_;
    std::list<platform::peer::TaskHandle> holds_;
    std::vector<Discovery> discoveries_;
};

} // namespace peerkit

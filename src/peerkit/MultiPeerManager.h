#pragma once

#include "peerkit/MultiPeerManagerDelegate.h"
#include "peerkit/OutsideTrafficLog.h"

#include "platform/peer/Advertiser.h"
#include "platform/peer/Browser.h"
#include "platform/peer/Clock.h"
#include "platform/peer/Session.h"

#include <QObject>
#include <QTemporaryDir>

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

    void invite(const platform::peer::PeerID& peer, double timeoutSeconds);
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
                              const platform::peer::PeerID& peer,
                              std::function<void(bool, platform::peer::Session*)> handler) override;
    void invitationWithdrawn(platform::peer::Advertiser& advertiser,
                             const platform::peer::PeerID& peer, const QString& reason) override;
    void didNotStartAdvertising(platform::peer::Advertiser& advertiser,
                                const QString& error) override;
    // BrowserDelegate
    void foundPeer(platform::peer::Browser& browser, const platform::peer::PeerID& peer,
                   const std::optional<QHash<QString, QString>>& info) override;
    void lostPeer(platform::peer::Browser& browser, const platform::peer::PeerID& peer) override;
    void didNotStartBrowsing(platform::peer::Browser& browser, const QString& error) override;

    struct Discovery {
        platform::peer::PeerID peer;
        std::optional<QHash<QString, QString>> info;
        bool found = false;
    };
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
    // The browser stopped last: a restarted browser has not heard every peer yet, and an
    // invitation in that second goes to the address the old one heard.
    std::shared_ptr<platform::peer::Browser> previousBrowser_;
    std::list<platform::peer::TaskHandle> holds_;
    std::vector<Discovery> discoveries_;
};

} // namespace peerkit

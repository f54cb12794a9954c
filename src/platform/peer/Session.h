#pragma once

#include "platform/peer/Clock.h"
#include "platform/peer/Connection.h"
#include "platform/peer/PeerID.h"
#include "platform/peer/Progress.h"

#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace platform::peer {

class Session;

enum class SessionState { NotConnected, Connecting, Connected };

// What a session reports, synchronously, on the main thread. Every event names its peer.
class SessionDelegate {
public:
    virtual ~SessionDelegate() = default;
    // The peer's link, at that address, changed state.
    virtual void peerDidChangeState(Session& session, const PeerID& peer,
                                    const QHostAddress& address, SessionState state) = 0;
    virtual void didReceiveData(Session& session, const QByteArray& data, const PeerID& peer) = 0;
    // Asked before the first byte of a file the peer announces is written: whether to take it.
    virtual bool shouldReceiveResource(Session& session, const QString& name, qint64 size,
                                       const PeerID& peer) = 0;
    virtual void didStartReceivingResource(Session& session, const QString& name,
                                           const PeerID& peer,
                                           std::shared_ptr<Progress> progress) = 0;
    // The received file (in the session's receive folder, now the delegate's to move or delete),
    // or nothing and the reason.
    virtual void didFinishReceivingResource(Session& session, const QString& name,
                                            const PeerID& peer, const std::optional<QString>& path,
                                            const QString& error) = 0;
};

// This device's links to the peers it invited or accepted. Only connected peers exchange data
// and files; a link that fails or closes reports NotConnected for its peer once. A peer is its
// link: one identity has one connected link at a time, the first to connect. A later link that
// claims it is declined or closed when it would connect, and its end is no news of the peer.
class Session : public QObject {
    Q_OBJECT
public:
    // Received files go to the folder, which must exist and be the owner's alone.
    Session(PeerID local, QString service, std::shared_ptr<Clock> clock, QString receiveFolder,
            ConnectionTimings timings = {});
    ~Session() override;

    const PeerID& myPeerID() const { return local_; }
    const QString& serviceType() const { return service_; }
    void setDelegate(SessionDelegate* delegate) { delegate_ = delegate; }

    // In the order they connected.
    QList<PeerID> connectedPeers() const;
    // False, with the reason, when a peer is not connected; nothing is sent then.
    bool send(const QByteArray& data, const QList<PeerID>& peers, QString* error = nullptr);
    std::shared_ptr<Progress> sendResource(const QString& path, const QString& name,
                                           const PeerID& peer,
                                           std::function<void(std::optional<QString>)> completion);
    // Closes every link, saying goodbye.
    void disconnect();

    // The browser's invitation: reports Connecting, then Connected or NotConnected.
    void connectPeer(const PeerID& peer, const QHostAddress& address, quint16 port,
                     std::chrono::milliseconds timeout);
    // An invitation this device accepted: the link joins the session and is answered.
    void adopt(std::unique_ptr<Connection> connection);

private:
    void attach(Connection* connection);
    Connection* connectedLink(const PeerID& peer) const;
    void report(const PeerID& peer, const QHostAddress& address, SessionState state);

    PeerID local_;
    QString service_;
    std::shared_ptr<Clock> clock_;
    QString receiveFolder_;
    ConnectionTimings timings_;
    SessionDelegate* delegate_ = nullptr;
    QList<Connection*> links_; // children, in the order they joined
};

} // namespace platform::peer

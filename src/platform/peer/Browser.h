#pragma once

#include "platform/peer/Clock.h"
#include "platform/peer/PeerID.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <memory>
#include <optional>
#include <vector>

namespace platform::peer {

class Browser;
class Session;

class BrowserDelegate {
public:
    virtual ~BrowserDelegate() = default;
    virtual void foundPeer(Browser& browser, const PeerID& peer,
                           const std::optional<QHash<QString, QString>>& info) = 0;
    virtual void lostPeer(Browser& browser, const PeerID& peer) = 0;
    virtual void didNotStartBrowsing(Browser& browser, const QString& error) = 0;
};

// Listens for the beacons of one service on the broadcast address of each interface that has
// one (the local networks), not on every address of the host. A peer is found at its first
// beacon since browsing started and lost after 3.5 seconds without one, or at its goodbye; this
// device's own beacons and those of other services are skipped, and unreadable ones ignored.
// A found peer is held to the address and port it was found at: beacons of its identity from
// anywhere else are ignored until it is lost.
//
// Beacons cost no secret, so a flood of them is bounded: at most maximumPeers are kept (a new
// one pushes out the peer heard longest ago, which is reported lost), and one turn of the event
// loop reads at most a handful of datagrams.
class Browser : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maximumPeers = 64;

    Browser(PeerID local, QString service, std::shared_ptr<Clock> clock);
    ~Browser() override;

    void setDelegate(BrowserDelegate* delegate) { delegate_ = delegate; }
    void startBrowsingForPeers();
    void stopBrowsingForPeers();
    bool isBrowsing() const { return browsing_; }

    // Invites a found peer into the session at the address its beacon came from; nothing for a
    // peer this browser has not heard within the time after which it is lost. After a stop the
    // browser still answers for the peers it heard before.
    bool invitePeer(const PeerID& peer, Session& session, std::chrono::milliseconds timeout);

private:
    struct Seen {
        PeerID peer;
        QHostAddress address;
        quint16 port = 0;
        std::chrono::milliseconds heard{0};
    };
    void read(QUdpSocket* socket);
    void sweep();

    PeerID local_;
    QString service_;
    std::shared_ptr<Clock> clock_;
    BrowserDelegate* delegate_ = nullptr;
    std::vector<std::unique_ptr<QUdpSocket>> sockets_;
    bool browsing_ = false;
    QHash<QUuid, Seen> seen_;
    TaskHandle sweepTask_;
};

} // namespace platform::peer

#pragma once

#include "platform/peer/Clock.h"
#include "platform/peer/PeerID.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <functional>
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
    // The peer's identity became contested (heard from a second place) or no longer is.
    virtual void peerContestChanged(Browser& browser, const PeerID& peer, bool contested) = 0;
    virtual void didNotStartBrowsing(Browser& browser, const QString& error) = 0;
};

// Listens for the beacons of one service on the broadcast address of each interface that has
// one (the local networks), not on every address of the host. A peer is found at its first
// beacon and lost after 3.5 seconds without one, or at its goodbye; this device's own beacons
// and those of other services are skipped, and unreadable ones ignored. Stopped and started
// again, it keeps what it heard (on new sockets).
//
// An identity is a claim anyone can copy from a beacon. Each place (address and port) that
// claims it is kept; two places heard within contestQuiet that are not one device are a contest,
// and a contested peer is never invited: which claimant is real cannot be told. Two places are
// one device when they give one port and each beacon lists the other's address among its
// device's own (Beacon::addresses), which no stranger can make the real device say. A hello
// from an address the identity does not beacon from is a claimant too (heardHello). The contest
// ends once all but one device has been quiet for contestQuiet; a goodbye ends a place only
// while it is uncontested.
//
// Beacons cost no secret, so a flood of them is bounded: at most maximumPeers are kept and each
// address (where a peer was found) holds at most maximumPeersPerAddress of them. A newcomer past
// its address's share pushes out that address's peer heard longest ago; past the whole budget,
// the one heard longest ago of the addresses holding most. A peer `keeps` holds on to is never
// pushed out (a newcomer with nothing to push out is ignored). One turn of the event loop reads at most a
// handful of datagrams.
class Browser : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maximumPeers = 64;
    static constexpr qsizetype maximumPeersPerAddress = 16;
    static constexpr std::chrono::milliseconds contestQuiet{10'000};

    Browser(PeerID local, QString service, std::shared_ptr<Clock> clock);
    ~Browser() override;

    void setDelegate(BrowserDelegate* delegate) { delegate_ = delegate; }
    void startBrowsingForPeers();
    void stopBrowsingForPeers();
    bool isBrowsing() const { return browsing_; }

    // Peers that are never pushed out of the list (connected ones, the one being invited).
    std::function<bool(const PeerID&)> keeps;

    bool isContested(const PeerID& peer) const;
    // Whether the peer is heard: found and not lost since (a stopped browser goes by the time
    // of the last beacon it read).
    bool hears(const PeerID& peer) const;
    // A peer said hello from that address: a claimant elsewhere than the peer's places makes it
    // contested. Whether it is contested now; false for an identity never heard.
    bool heardHello(const PeerID& peer, const QHostAddress& address);

    // Invites a found peer into the session at the place its beacons come from; nothing for a
    // contested peer or one this browser has not heard within the time after which it is lost.
    // After a stop the browser still answers for the peers it heard before.
    bool invitePeer(const PeerID& peer, Session& session, std::chrono::milliseconds timeout);

private:
    struct Place {
        QHostAddress address;
        quint16 port = 0; // 0: heard only in a hello
        QList<QHostAddress> deviceAddresses;
        std::chrono::milliseconds heard{0};
    };
    struct Seen {
        PeerID peer;
        QList<Place> places;    // the first where it was found
        bool contested = false; // as last reported
        std::chrono::milliseconds heard() const;
    };
    void read(QUdpSocket* socket);
    void heardAt(const PeerID& peer, const Place& place, bool bye);
    // Makes room for a newcomer from the address; false when nothing may go.
    bool makeRoomFor(const QHostAddress& address);
    // Reports a change of the peer's contest; false when the browser went meanwhile.
    bool updateContest(Seen& seen);
    // Sweeps when the first place or peer falls due, unless an earlier sweep is due.
    void scheduleSweep(std::chrono::milliseconds due);
    void sweep();

    PeerID local_;
    QString service_;
    std::shared_ptr<Clock> clock_;
    BrowserDelegate* delegate_ = nullptr;
    std::vector<std::unique_ptr<QUdpSocket>> sockets_;
    bool browsing_ = false;
    QHash<QUuid, Seen> seen_;
    TaskHandle sweepTask_;
    std::chrono::milliseconds sweepDue_{0};
};

} // namespace platform::peer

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
// An identity is a claim anyone can copy from a beacon, a hello or a link. Each place that
// claims it is kept until it has been quiet for contestQuiet: a beacon's address and port, the
// address of a hello (heardHello), and that of a link, heard all along while it lives
// (heardLink). The identity is contested, and never invited, while it is claimed
//  - from two places that are not one device: two beacons that give one port and each list the
//    other's address among their device's own (Beacon::addresses), or a beacon and a hello or
//    link from its address or one it lists;
//  - by a place that gave two different address lists, which a stranger able to send from the
//    real device's address could use to join its own place to it;
//  - by more places than are kept (maximumPlaces): a newcomer never pushes a kept place out.
// All three end once the claims have been quiet for contestQuiet. A goodbye ends a place only
// while the identity is uncontested. An uncontested peer is shown by the name of the place its
// invitations go to (the beacon heard last), and found again when that name changes or its
// contest ends.
//
// Beacons cost no secret, so a flood of them is bounded: at most maximumPeers are kept and each
// address (where a peer was first heard) holds at most maximumPeersPerAddress of them. A newcomer
// past its address's share pushes out that address's peer heard longest ago; past the whole
// budget, the one heard longest ago of the addresses holding most. A peer `keeps` holds on to is
// never pushed out (a newcomer with nothing to push out is ignored). One turn of the event loop
// reads at most a handful of datagrams.
class Browser : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maximumPeers = 64;
    static constexpr qsizetype maximumPeersPerAddress = 16;
    static constexpr qsizetype maximumPlaces = 4;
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
    // Whether the peer is heard: found, and a beacon of it read within the loss time (a stopped
    // browser goes by the last beacon it read).
    bool hears(const PeerID& peer) const;
    // Whether the found peer's beacons come from that address (not only list it).
    bool beaconsFrom(const PeerID& peer, const QHostAddress& address) const;
    // A peer said hello from that address: a claimant of its identity, remembered whether or not
    // the identity was heard before. Whether the identity is contested now.
    bool heardHello(const PeerID& peer, const QHostAddress& address);
    // A session link under the identity, to or from that address, connected (live) or ended.
    void heardLink(const PeerID& peer, const QHostAddress& address, bool live);

    // Invites a found peer into the session at the place its beacons come from; nothing for a
    // contested peer or one this browser has not heard within the time after which it is lost.
    // After a stop the browser still answers for the peers it heard before.
    bool invitePeer(const PeerID& peer, Session& session, std::chrono::milliseconds timeout);

private:
    using Time = std::chrono::milliseconds;
    struct Place {
        QHostAddress address;
        quint16 port = 0; // 0: a hello's or a link's
        QList<QHostAddress> deviceAddresses;
        QString name;
        std::optional<QHash<QString, QString>> info;
        Time heard{0};
        std::optional<Time> listChanged; // a beacon here last gave another address list
        bool linked = false;             // a link lives: heard all along
    };
    struct Seen {
        PeerID peer;                  // by the name last reported
        QList<Place> places;          // at most maximumPlaces, and a link's
        std::optional<Place> crowded; // the claimant last heard past the places kept
        bool found = false;           // reported found, and not lost since
        bool contested = false;       // as last reported
        Time heard() const;
    };
    void read(QUdpSocket* socket);
    void heardAt(const QUuid& instance, const Place& place, bool bye);
    // A hello's claim, or a link's that lives or ended; false when the browser went meanwhile.
    bool claim(const PeerID& peer, const QHostAddress& address, std::optional<bool> linked);
    // The entry of the identity, made (with room for it) when it is new; nothing without room.
    Seen* entry(const PeerID& peer, const QHostAddress& address);
    // Keeps the new place among the identity's, or, past them, as the claimant heard past them.
    void keep(Seen& seen, const Place& place, bool always);
    // Makes room for a newcomer from the address; false when nothing may go.
    bool makeRoomFor(const QHostAddress& address);
    bool contestedNow(const Seen& seen, Time now) const;
    // The beacon place invitations go to: the one heard last, within the loss time.
    const Place* inUse(const Seen& seen, Time now) const;
    // Tells the delegate what changed of the identity (found, renamed, contest, lost) and lets
    // it go once no place claims it; false when the browser went meanwhile.
    bool tell(const QUuid& instance);
    // Sweeps when the entry's next place or claim falls due, unless an earlier sweep is due.
    void scheduleSweep(const Seen& seen);
    void sweep();

    PeerID local_;
    QString service_;
    std::shared_ptr<Clock> clock_;
    BrowserDelegate* delegate_ = nullptr;
    std::vector<std::unique_ptr<QUdpSocket>> sockets_;
    bool browsing_ = false;
    QHash<QUuid, Seen> seen_;
    TaskHandle sweepTask_;
    Time sweepDue_{0};
};

} // namespace platform::peer

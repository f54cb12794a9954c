#include "platform/peer/Browser.h"

#include "platform/peer/Beacon.h"
#include "platform/peer/PeerNetwork.h"
#include "platform/peer/Session.h"

#include <QPointer>

#include <algorithm>

namespace platform::peer {

namespace {

constexpr std::chrono::milliseconds lostAfter{3500};
// Datagrams read in one turn of the event loop; the rest wait for the next turn.
constexpr int datagramsPerTurn = 16;
// Places kept for one identity: a claimant hopping between ports keeps the contest going with
// the few it used last.
constexpr qsizetype maximumPlaces = 4;

QHostAddress plainIPv4(const QHostAddress& address) {
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : address;
}

} // namespace

std::chrono::milliseconds Browser::Seen::heard() const {
    std::chrono::milliseconds last{0};
    for (const Place& place : places)
        if (place.port != 0) last = std::max(last, place.heard);
    return last;
}

Browser::Browser(PeerID local, QString service, std::shared_ptr<Clock> clock)
    : local_(std::move(local))
    , service_(std::move(service))
    , clock_(std::move(clock)) {}

Browser::~Browser() {
    delegate_ = nullptr;
    stopBrowsingForPeers();
}

void Browser::startBrowsingForPeers() {
    if (browsing_) return;
    QString error = QStringLiteral("No network interface has a broadcast address");
    for (const QHostAddress& address : network::broadcastAddresses()) {
        auto socket = std::make_unique<QUdpSocket>();
        // Shared, so that every program on the host that browses hears each broadcast.
        if (!socket->bind(address, network::beaconPort(),
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            error = socket->errorString();
            continue;
        }
        QUdpSocket* raw = socket.get();
        connect(raw, &QUdpSocket::readyRead, this, [this, raw] { read(raw); });
        sockets_.push_back(std::move(socket));
    }
    if (sockets_.empty()) {
        if (delegate_) delegate_->didNotStartBrowsing(*this, error);
        return;
    }
    browsing_ = true;
    // Peers heard before a restart keep their places; those that went quiet meanwhile go now.
    if (!seen_.isEmpty()) scheduleSweep(clock_->uptime());
}

void Browser::stopBrowsingForPeers() {
    if (!browsing_) return;
    browsing_ = false;
    sockets_.clear();
    sweepTask_.cancel();
}

bool Browser::isContested(const PeerID& peer) const {
    const auto found = seen_.constFind(peer.instance());
    return found != seen_.cend() && found->contested;
}

bool Browser::hears(const PeerID& peer) const {
    const auto found = seen_.constFind(peer.instance());
    return found != seen_.cend() && clock_->uptime() - found->heard() < lostAfter;
}

bool Browser::heardHello(const PeerID& peer, const QHostAddress& address) {
    const auto found = seen_.find(peer.instance());
    if (found == seen_.end()) return false;
    const QHostAddress from = plainIPv4(address);
    const auto now = clock_->uptime();
    for (Place& place : found->places) {
        if (place.address == from && place.port == 0) place.heard = now;
        if (place.address == from || place.deviceAddresses.contains(from)) {
            if (!updateContest(*found)) return false;
            return found->contested;
        }
    }
    heardAt(found->peer, Place{from, 0, {}, now}, false);
    return isContested(peer);
}

bool Browser::invitePeer(const PeerID& peer, Session& session, std::chrono::milliseconds timeout) {
    const auto found = seen_.constFind(peer.instance());
    // A stopped browser still knows the peers it heard lately.
    if (found == seen_.cend() || found->contested) return false;
    const Place* latest = nullptr;
    for (const Place& place : found->places)
        if (place.port != 0 && (!latest || place.heard > latest->heard)) latest = &place;
    if (!latest || clock_->uptime() - latest->heard >= lostAfter) return false;
    session.connectPeer(found->peer, latest->address, latest->port, timeout);
    return true;
}

void Browser::read(QUdpSocket* socket) {
    QPointer<Browser> alive(this);
    for (int turn = 0; alive && browsing_ && socket->hasPendingDatagrams(); ++turn) {
        // The window stays responsive under a flood: the rest waits for the next turn of the
        // event loop, whose socket notifier calls again once timers and input had their turn
        // (a queued call would run before them).
        if (turn == datagramsPerTurn) return;
        // A larger datagram is cut to one byte over the limit, which the decoder refuses.
        char data[maximumBeaconSize + 1];
        QHostAddress source;
        const qint64 size = socket->readDatagram(data, sizeof data, &source);
        if (size < 0) continue;
        const std::optional<Beacon> beacon =
            Beacon::decode(QByteArray::fromRawData(data, qsizetype(size)));
        if (!beacon || beacon->service != service_ || beacon->instance == local_.instance())
            continue;
        const PeerID peer(beacon->instance, beacon->name);
        const Place place{plainIPv4(source), beacon->port, beacon->addresses, clock_->uptime()};
        if (seen_.contains(beacon->instance)) {
            heardAt(peer, place, beacon->bye);
            continue;
        }
        if (beacon->bye || !makeRoomFor(place.address)) continue;
        if (!alive || !browsing_) return;
        seen_.insert(beacon->instance, Seen{peer, {place}});
        scheduleSweep(place.heard + lostAfter);
        if (delegate_) delegate_->foundPeer(*this, peer, beacon->info);
    }
}

void Browser::heardAt(const PeerID& peer, const Place& place, bool bye) {
    Seen& seen = *seen_.find(peer.instance());
    const auto same = std::find_if(seen.places.begin(), seen.places.end(), [&](const Place& at) {
        return at.address == place.address && at.port == place.port;
    });
    if (same != seen.places.end()) {
        if (!bye) {
            *same = place;
            updateContest(seen);
            return;
        }
        // A goodbye cannot end a contest: a stranger could say it to make its claim look gone.
        if (seen.contested) return;
        seen.places.erase(same);
        if (seen.heard() > std::chrono::milliseconds(0)) return;
        // The entry goes with the removal: tell the delegate with a copy of its peer.
        const PeerID gone = seen.peer;
        seen_.remove(peer.instance());
        if (delegate_) delegate_->lostPeer(*this, gone);
        return;
    }
    if (bye) return;
    if (seen.places.size() >= maximumPlaces)
        seen.places.erase(
            std::min_element(seen.places.begin(), seen.places.end(),
                             [](const Place& a, const Place& b) { return a.heard < b.heard; }));
    seen.places << place;
    scheduleSweep(place.heard + contestQuiet);
    updateContest(seen);
}

bool Browser::updateContest(Seen& seen) {
    const auto now = clock_->uptime();
    const auto oneDevice = [](const Place& a, const Place& b) {
        if (a.port == 0 || b.port == 0) {
            const Place& beacon = a.port == 0 ? b : a;
            const Place& hello = a.port == 0 ? a : b;
            return beacon.address == hello.address ||
                   beacon.deviceAddresses.contains(hello.address);
        }
        return a.port == b.port && a.deviceAddresses.contains(b.address) &&
               b.deviceAddresses.contains(a.address);
    };
    bool contested = false;
    for (qsizetype i = 0; i < seen.places.size() && !contested; ++i)
        for (qsizetype j = i + 1; j < seen.places.size() && !contested; ++j)
            contested = now - seen.places[i].heard < contestQuiet &&
                        now - seen.places[j].heard < contestQuiet &&
                        !oneDevice(seen.places[i], seen.places[j]);
    if (contested == seen.contested) return true;
    seen.contested = contested;
    const PeerID peer = seen.peer;
    QPointer<Browser> alive(this);
    if (delegate_) delegate_->peerContestChanged(*this, peer, contested);
    return bool(alive);
}

bool Browser::makeRoomFor(const QHostAddress& address) {
    const auto foundAt = [](const Seen& seen) { return seen.places.first().address; };
    // The newcomer's address past its share gives up its own; otherwise, past the whole budget,
    // the addresses holding most give up theirs.
    const bool ownShare = std::count_if(seen_.cbegin(), seen_.cend(), [&](const Seen& seen) {
                              return foundAt(seen) == address;
                          }) >= maximumPeersPerAddress;
    if (!ownShare && seen_.size() < maximumPeers) return true;
    QHash<QHostAddress, qsizetype> held;
    qsizetype most = 0;
    if (!ownShare)
        for (const Seen& seen : std::as_const(seen_))
            most = std::max(most, ++held[foundAt(seen)]);
    auto oldest = seen_.end();
    for (auto it = seen_.begin(); it != seen_.end(); ++it) {
        const bool crowded = ownShare ? foundAt(*it) == address : held.value(foundAt(*it)) == most;
        if (crowded && (!keeps || !keeps(it->peer)) &&
            (oldest == seen_.end() || it->heard() < oldest->heard()))
            oldest = it;
    }
    if (oldest == seen_.end()) return false;
    const PeerID pushedOut = oldest->peer;
    seen_.erase(oldest);
    QPointer<Browser> alive(this);
    if (delegate_) delegate_->lostPeer(*this, pushedOut);
    return bool(alive);
}

void Browser::scheduleSweep(std::chrono::milliseconds due) {
    if (!browsing_ || (sweepTask_.isActive() && sweepDue_ <= due)) return;
    sweepDue_ = due;
    sweepTask_ = clock_->schedule(std::max(due - clock_->uptime(), std::chrono::milliseconds(0)),
                                  [this] { sweep(); });
}

void Browser::sweep() {
    sweepTask_ = TaskHandle();
    const auto now = clock_->uptime();
    QList<PeerID> lost, changed;
    std::chrono::milliseconds next = std::chrono::milliseconds::max();
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (now - it->heard() >= lostAfter) {
            lost << it->peer;
            it = seen_.erase(it);
            continue;
        }
        if (it->places.size() > 1) {
            const auto last = it->heard();
            it->places.removeIf([&](const Place& place) {
                return now - place.heard >= contestQuiet && place.heard < last;
            });
            for (const Place& place : std::as_const(it->places))
                if (it->places.size() > 1) next = std::min(next, place.heard + contestQuiet);
            changed << it->peer;
        }
        next = std::min(next, it->heard() + lostAfter);
        ++it;
    }
    if (next != std::chrono::milliseconds::max()) scheduleSweep(next);
    QPointer<Browser> alive(this);
    for (const PeerID& peer : std::as_const(changed)) {
        const auto found = seen_.find(peer.instance());
        if (found != seen_.end() && !updateContest(*found)) return;
    }
    for (const PeerID& peer : std::as_const(lost)) {
        if (!alive || !delegate_) return;
        delegate_->lostPeer(*this, peer);
    }
}

} // namespace platform::peer

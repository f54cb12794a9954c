/*
 * Tracks which peers are beaconing nearby and whether an identity is claimed by more than one
 * device. Beacons arrive through read and heardAt, hellos and links through claim; both routes
 * file a place under the peer's instance in seen_, arm the shared sweep timer and end in tell,
 * which works out the state afresh from those places and reports what changed. The sweep drops
 * aged places and runs tell again, since silence brings no event of its own. A delegate may stop
 * or destroy the browser from inside a call, so code after one checks for that.
 */
#include "platform/peer/Browser.h"

#include "platform/peer/Beacon.h"
#include "platform/peer/PeerNetwork.h"
#include "platform/peer/Session.h"

#include <QPointer>

#include <algorithm>

namespace platform::peer {

namespace {

// With a beacon a second, two missed in a row are survived (3 s between those heard) and a third
// loses the peer.
constexpr std::chrono::milliseconds lostAfter{3500};
// Datagrams read in one turn of the event loop; the rest wait for the next turn.
constexpr int datagramsPerTurn = 16;

QHostAddress plainIPv4(const QHostAddress& address) {
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : address;
}

QSet<QHostAddress> asSet(const QList<QHostAddress>& addresses) {
    return QSet<QHostAddress>(addresses.cbegin(), addresses.cend());
}

} // namespace

Browser::Time Browser::Seen::heard() const {
    Time last{0};
    for (const Place& place : places)
        last = std::max(last, place.heard);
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
    // One bound interface is enough; the error told is the last failed bind's, or the text above
    // when there was no address to try.
    if (sockets_.empty()) {
        if (delegate_) delegate_->didNotStartBrowsing(*this, error);
        return;
    }
    browsing_ = true;
    // Peers heard before a restart keep their places; those that went quiet meanwhile go now.
    for (const Seen& seen : std::as_const(seen_))
        scheduleSweep(seen);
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

// The found flag stands until the next sweep, so the age of the last beacon is checked as well.
bool Browser::hears(const PeerID& peer) const {
    const auto found = seen_.constFind(peer.instance());
    return found != seen_.cend() && found->found && inUse(*found, clock_->uptime());
}

bool Browser::beaconsFrom(const PeerID& peer, const QHostAddress& address) const {
    const auto found = seen_.constFind(peer.instance());
    if (found == seen_.cend() || !found->found) return false;
    const QHostAddress from = plainIPv4(address);
    const auto now = clock_->uptime();
    return std::any_of(found->places.cbegin(), found->places.cend(), [&](const Place& place) {
        return place.port != 0 && place.address == from && now - place.heard < lostAfter;
    });
}

// Files the hello first, so that it counts in the answer; the && also keeps isContested from
// running on a browser the delegate destroyed, the case where claim gives false.
bool Browser::heardHello(const PeerID& peer, const QHostAddress& address) {
    return claim(peer, address, std::nullopt) && isContested(peer);
}

void Browser::heardLink(const PeerID& peer, const QHostAddress& address, bool live) {
    claim(peer, address, live);
}

// `linked` is empty for a hello, true for a link that is up and false for one that ended. The
// result is false only when the browser was destroyed on the way; a claim there was no room for
// still gives true.
bool Browser::claim(const PeerID& peer, const QHostAddress& address, std::optional<bool> linked) {
    const QHostAddress from = plainIPv4(address);
    // A link that ended and was never heard here leaves nothing to remember.
    if (linked == false && !seen_.contains(peer.instance())) return true;
    QPointer<Browser> alive(this);
    Seen* seen = entry(peer, from);
    if (!seen) return bool(alive);
    const auto now = clock_->uptime();
    const auto same = std::find_if(seen->places.begin(), seen->places.end(), [&](const Place& at) {
        return at.port == 0 && at.address == from;
    });
    if (same != seen->places.end()) {
        // A link that ends starts ageing from this moment, as its place was exempt until now. A
        // hello leaves the link flag alone.
        same->heard = now;
        if (linked) same->linked = *linked;
    } else if (linked == false) {
        return true;
    } else {
        // A link is always kept: it is the one place data comes from.
        keep(*seen, Place{from, 0, {}, peer.displayName(), {}, now, {}, linked == true},
             linked == true);
    }
    scheduleSweep(*seen);
    return tell(peer.instance());
}

// Null means either no room or a browser destroyed while making it, so callers must check which. A
// new record has no place yet: the caller adds one before calling tell. The pointer holds only
// until seen_ changes.
Browser::Seen* Browser::entry(const PeerID& peer, const QHostAddress& address) {
    const auto found = seen_.find(peer.instance());
    if (found != seen_.end()) return &*found;
    QPointer<Browser> alive(this);
    if (!makeRoomFor(address) || !alive) return nullptr;
    return &*seen_.insert(peer.instance(), Seen{peer, {}, {}, false, false});
}

bool Browser::invitePeer(const PeerID& peer, Session& session, std::chrono::milliseconds timeout) {
    const auto found = seen_.constFind(peer.instance());
    // A stopped browser still knows the peers it heard lately.
    if (found == seen_.cend() || found->contested) return false;
    const Place* place = inUse(*found, clock_->uptime());
    if (!place) return false;
    session.connectPeer(found->peer, place->address, place->port, timeout);
    return true;
}

void Browser::read(QUdpSocket* socket) {
    QPointer<Browser> alive(this);
    // The order of the tests matters: a delegate reached from the last round may have destroyed
    // the browser or stopped it, and stopping destroys the sockets.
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
        // decode refuses port 0, so a beacon's place can never be mistaken for that of a hello or
        // link, which are filed under port 0.
        const Place place{plainIPv4(source),
                          beacon->port,
                          beacon->addresses,
                          beacon->name,
                          beacon->info,
                          clock_->uptime(),
                          {},
                          false};
        // A goodbye from an unknown peer must not create a record, which could push another peer
        // out.
        if (beacon->bye && !seen_.contains(beacon->instance)) continue;
        if (!entry(peer, place.address)) continue;
        if (!alive || !browsing_) return;
        heardAt(beacon->instance, place, beacon->bye);
    }
}

void Browser::heardAt(const QUuid& instance, const Place& place, bool bye) {
    Seen& seen = *seen_.find(instance);
    const auto same = std::find_if(seen.places.begin(), seen.places.end(), [&](const Place& at) {
        return at.address == place.address && at.port == place.port;
    });
    if (bye) {
        // A goodbye cannot end a contest: a stranger could say it to make its claim look gone.
        if (same == seen.places.end() || seen.contested) return;
        seen.places.erase(same);
    } else if (same != seen.places.end()) {
        // The same address and port sending a different address list may be two devices taking
        // turns, so the time is noted for contestedNow. It has to be carried over by hand, because
        // the assignment below wipes it.
        const std::optional<Time> listChanged =
            asSet(same->deviceAddresses) != asSet(place.deviceAddresses) ? place.heard
                                                                         : same->listChanged;
        *same = place;
        same->listChanged = listChanged;
    } else {
        keep(seen, place, false);
    }
    // Armed first: tell may remove the record that `seen` refers to.
    scheduleSweep(seen);
    tell(instance);
}

void Browser::keep(Seen& seen, const Place& place, bool always) {
    // The claimant past the places kept gets one now, or is that claimant again.
    if (seen.crowded && seen.crowded->address == place.address && seen.crowded->port == place.port)
        seen.crowded.reset();
    if (seen.places.size() >= maximumPlaces && !always) {
        // Only a place no longer in use makes room, and its claim is remembered: a device that
        // beacons is never pushed out, however many claim its identity.
        const auto now = clock_->uptime();
        const auto quiet = std::min_element(seen.places.begin(), seen.places.end(),
                                            [](const Place& a, const Place& b) {
                                                // Sorts links last and the rest by age, so the
                                                // result is a link only when every place is one.
                                                return !a.linked && (b.linked || a.heard < b.heard);
                                            });
        // With the stalest place heard 2 s ago the newcomer is only noted in `crowded`; at 4 s
        // that place gives way to it.
        if (quiet->linked || now - quiet->heard < lostAfter) {
            seen.crowded = place;
            return;
        }
        // The slot holds a single claim, the later heard of the two, so a contest is not forgotten
        // along with the place.
        if (!seen.crowded || seen.crowded->heard < quiet->heard) seen.crowded = *quiet;
        seen.places.erase(quiet);
    }
    seen.places << place;
}

bool Browser::contestedNow(const Seen& seen, Time now) const {
    const auto lately = [&](const std::optional<Time>& at) {
        return at && now - *at < contestQuiet;
    };
    const auto heard = [&](const Place& place) {
        return place.linked || now - place.heard < contestQuiet;
    };
    // A beacon speaks for the hellos and links from its address and those it lists.
    const auto covers = [](const Place& beacon, const Place& claim) {
        return beacon.address == claim.address || beacon.deviceAddresses.contains(claim.address);
    };
    // Two beacons need the same port and must list each other. A device on addresses A and B,
    // listing both from each, is one; a stranger at C listing A, B and C is not, since neither A
    // nor B lists C. Two hellos or links need a shared address or one beacon still heard that
    // covers both.
    const auto oneDevice = [&](const Place& a, const Place& b) {
        if (a.port != 0 && b.port != 0)
            return a.port == b.port && a.deviceAddresses.contains(b.address) &&
                   b.deviceAddresses.contains(a.address);
        if (a.port != 0) return covers(a, b);
        if (b.port != 0) return covers(b, a);
        return a.address == b.address ||
               std::any_of(seen.places.cbegin(), seen.places.cend(), [&](const Place& beacon) {
                   return beacon.port != 0 && heard(beacon) && covers(beacon, a) &&
                          covers(beacon, b);
               });
    };
    if (seen.crowded && now - seen.crowded->heard < contestQuiet) return true;
    for (qsizetype i = 0; i < seen.places.size(); ++i) {
        if (!heard(seen.places[i])) continue;
        if (lately(seen.places[i].listChanged)) return true;
        for (qsizetype j = i + 1; j < seen.places.size(); ++j)
            if (heard(seen.places[j]) && !oneDevice(seen.places[i], seen.places[j])) return true;
    }
    return false;
}

// The most recently heard beacon within lostAfter, or null; hellos and links alone never make a
// peer reachable, having no port to connect to. The pointer goes into `seen` and ends with the
// next change to it.
const Browser::Place* Browser::inUse(const Seen& seen, Time now) const {
    const Place* latest = nullptr;
    const auto consider = [&](const Place& place) {
        if (place.port != 0 && now - place.heard < lostAfter &&
            (!latest || place.heard > latest->heard))
            latest = &place;
    };
    for (const Place& place : seen.places)
        consider(place);
    // A device beaconing past the places kept is not lost; while it is, its identity is
    // contested and never invited.
    if (seen.crowded) consider(*seen.crowded);
    return latest;
}

// The instance must be in seen_. Gives false only when the browser was destroyed by a delegate, in
// which case the caller must touch nothing more.
bool Browser::tell(const QUuid& instance) {
    QPointer<Browser> alive(this);
    const auto reported = [&] { return alive && seen_.contains(instance); };
    Seen* seen = &*seen_.find(instance);
    const auto now = clock_->uptime();
    const bool contested = contestedNow(*seen, now);
    const Place* place = inUse(*seen, now);
    // Found again, by the name of the place in use, when the contest ends or that name changes.
    if (place && (!seen->found ||
                  (!contested && (seen->contested || place->name != seen->peer.displayName())))) {
        // A peer already found keeps its name while contested, so a rival claim cannot rename it.
        // State is set and copies are taken before the call, as the delegate may call back in or
        // cause the record to go.
        seen->found = true;
        seen->peer = PeerID(instance, place->name);
        const PeerID peer = seen->peer;
        const auto info = place->info;
        if (delegate_) delegate_->foundPeer(*this, peer, info);
        if (!reported()) return bool(alive);
        seen = &*seen_.find(instance);
    }
    if (contested != seen->contested) {
        seen->contested = contested;
        const PeerID peer = seen->peer;
        if (delegate_) delegate_->peerContestChanged(*this, peer, contested);
        if (!reported()) return bool(alive);
        seen = &*seen_.find(instance);
    }
    // `place` dates from before the delegate calls and may dangle by now: it is only tested for
    // null.
    if (seen->found && !place) {
        seen->found = false;
        const PeerID peer = seen->peer;
        if (seen->places.isEmpty()) seen_.remove(instance);
        if (delegate_) delegate_->lostPeer(*this, peer);
        return bool(alive);
    }
    if (seen->places.isEmpty()) seen_.remove(instance);
    return true;
}

// Makes at most one record go, and gives false when all candidates are kept by `keeps` or the
// delegate destroyed the browser. A record belongs to the address of its first place.
bool Browser::makeRoomFor(const QHostAddress& address) {
    const auto foundAt = [](const Seen& seen) {
        return seen.places.isEmpty() ? QHostAddress() : seen.places.first().address;
    };
    // The newcomer's address past its share gives up its own; otherwise, past the whole budget,
    // the addresses holding most give up theirs.
    const bool ownShare = std::count_if(seen_.cbegin(), seen_.cend(), [&](const Seen& seen) {
                              return foundAt(seen) == address;
                          }) >= maximumPeersPerAddress;
    if (!ownShare && seen_.size() < maximumPeers) return true;
    QHash<QHostAddress, qsizetype> held;
    qsizetype most = 0;
    // If three addresses hold 5, 2 and 1 records, only those of the first are candidates;
    // addresses tied for most are all open.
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
    const bool found = oldest->found;
    seen_.erase(oldest);
    QPointer<Browser> alive(this);
    if (found && delegate_) delegate_->lostPeer(*this, pushedOut);
    return bool(alive);
}

void Browser::scheduleSweep(const Seen& seen) {
    const auto now = clock_->uptime();
    Time due = Time::max();
    // Deadlines already passed are left out, or each sweep would arm the next with no delay.
    const auto consider = [&](const std::optional<Time>& at, Time after) {
        if (at && *at + after > now) due = std::min(due, *at + after);
    };
    if (seen.crowded) consider(seen.crowded->heard, contestQuiet);
    for (const Place& place : seen.places) {
        if (!place.linked) consider(place.heard, contestQuiet);
        consider(place.listChanged, contestQuiet);
    }
    if (const Place* place = inUse(seen, now)) consider(place->heard, lostAfter);
    // All peers share one timer. An earlier sweep already set is left, since it rearms for
    // whatever remains: with one due at 12,000 ms, a deadline of 13,500 ms waits for it.
    if (!browsing_ || due == Time::max() || (sweepTask_.isActive() && sweepDue_ <= due)) return;
    sweepDue_ = due;
    sweepTask_ = clock_->schedule(due - now, [this] { sweep(); });
}

void Browser::sweep() {
    // Cleared first, so scheduleSweep does not take this running sweep for one still to come.
    sweepTask_ = TaskHandle();
    const auto now = clock_->uptime();
    // The keys are gathered first because tell can remove records and let the delegate alter
    // seen_, which would upset the iteration.
    QList<QUuid> due;
    for (auto it = seen_.begin(); it != seen_.end(); ++it) {
        it->places.removeIf(
            [&](const Place& place) { return !place.linked && now - place.heard >= contestQuiet; });
        due << it.key();
    }
    for (const QUuid& instance : std::as_const(due)) {
        if (!seen_.contains(instance)) continue;
        if (!tell(instance)) return;
    }
    for (const Seen& seen : std::as_const(seen_))
        scheduleSweep(seen);
}

} // namespace platform::peer

#include "platform/peer/Browser.h"

#include "platform/peer/Beacon.h"
#include "platform/peer/PeerNetwork.h"
#include "platform/peer/Session.h"

#include <QPointer>

namespace platform::peer {

namespace {

constexpr std::chrono::milliseconds lostAfter{3500};
// Datagrams read in one turn of the event loop; the rest wait for the next turn.
constexpr int datagramsPerTurn = 16;

} // namespace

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
    seen_.clear();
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
}

void Browser::stopBrowsingForPeers() {
    if (!browsing_) return;
    browsing_ = false;
    sockets_.clear();
    sweepTask_.cancel();
}

bool Browser::invitePeer(const PeerID& peer, Session& session, std::chrono::milliseconds timeout) {
    const auto found = seen_.constFind(peer.instance());
    // A stopped browser still knows the peers it heard lately.
    if (found == seen_.cend() || clock_->uptime() - found->heard >= lostAfter) return false;
    session.connectPeer(found->peer, found->address, found->port, timeout);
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
        bool mapped = false;
        const quint32 v4 = source.toIPv4Address(&mapped);
        if (mapped) source = QHostAddress(v4);
        const auto known = seen_.find(beacon->instance);
        if (known != seen_.end()) {
            // While a peer is heard, only the address and port it was found at speak for it:
            // a beacon that copies its identity can neither point it elsewhere nor say its
            // goodbye. A peer that moved is found again there once its old place fell silent.
            if (known->address != source || known->port != beacon->port) continue;
            if (!beacon->bye) {
                known->heard = clock_->uptime();
                continue;
            }
            const PeerID peer = known->peer;
            seen_.erase(known);
            if (delegate_) delegate_->lostPeer(*this, peer);
            continue;
        }
        if (beacon->bye) continue;
        const PeerID peer(beacon->instance, beacon->name);
        if (seen_.size() >= maximumPeers) {
            auto oldest = seen_.begin();
            for (auto it = seen_.begin(); it != seen_.end(); ++it)
                if (it->heard < oldest->heard) oldest = it;
            const PeerID pushedOut = oldest->peer;
            seen_.erase(oldest);
            if (delegate_) delegate_->lostPeer(*this, pushedOut);
            if (!alive || !browsing_) return;
        }
        seen_.insert(beacon->instance, Seen{peer, source, beacon->port, clock_->uptime()});
        if (!sweepTask_.isActive()) sweepTask_ = clock_->schedule(lostAfter, [this] { sweep(); });
        if (delegate_) delegate_->foundPeer(*this, peer, beacon->info);
    }
}

void Browser::sweep() {
    sweepTask_ = TaskHandle();
    const auto now = clock_->uptime();
    QList<PeerID> lost;
    std::chrono::milliseconds earliest = std::chrono::milliseconds::max();
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (now - it->heard >= lostAfter) {
            lost << it->peer;
            it = seen_.erase(it);
        } else {
            earliest = std::min(earliest, it->heard);
            ++it;
        }
    }
    if (!seen_.isEmpty())
        sweepTask_ = clock_->schedule(earliest + lostAfter - now, [this] { sweep(); });
    QPointer<Browser> alive(this);
    for (const PeerID& peer : lost) {
        if (!alive || !delegate_) return;
        delegate_->lostPeer(*this, peer);
    }
}

} // namespace platform::peer

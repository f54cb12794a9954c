#include "platform/peer/Browser.h"

#include "platform/peer/Beacon.h"
#include "platform/peer/PeerNetwork.h"
#include "platform/peer/Session.h"

#include <QNetworkDatagram>
#include <QPointer>

namespace platform::peer {

namespace {

constexpr std::chrono::milliseconds lostAfter{3500};

} // namespace

Browser::Browser(PeerID local, QString service, std::shared_ptr<Clock> clock)
    : local_(std::move(local))
    , service_(std::move(service))
    , clock_(std::move(clock)) {
    connect(&socket_, &QUdpSocket::readyRead, this, &Browser::read);
}

Browser::~Browser() {
    delegate_ = nullptr;
    stopBrowsingForPeers();
}

void Browser::startBrowsingForPeers() {
    if (browsing_) return;
    // Shared, so that every program on the host that browses hears each broadcast.
    if (!socket_.bind(QHostAddress::AnyIPv4, network::beaconPort(),
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        if (delegate_) delegate_->didNotStartBrowsing(*this, socket_.errorString());
        return;
    }
    browsing_ = true;
}

void Browser::stopBrowsingForPeers() {
    if (!browsing_) return;
    browsing_ = false;
    socket_.close();
    seen_.clear();
    sweepTask_.cancel();
}

bool Browser::invitePeer(const PeerID& peer, Session& session, std::chrono::milliseconds timeout) {
    const auto found = seen_.constFind(peer.instance());
    if (found == seen_.cend()) return false;
    session.connectPeer(found->peer, found->address, found->port, timeout);
    return true;
}

void Browser::read() {
    QPointer<Browser> alive(this);
    while (alive && browsing_ && socket_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_.receiveDatagram(maximumBeaconSize + 1);
        const std::optional<Beacon> beacon = Beacon::decode(datagram.data());
        if (!beacon || beacon->service != service_ || beacon->instance == local_.instance())
            continue;
        QHostAddress source = datagram.senderAddress();
        bool mapped = false;
        const quint32 v4 = source.toIPv4Address(&mapped);
        if (mapped) source = QHostAddress(v4);
        const auto known = seen_.find(beacon->instance);
        if (beacon->bye) {
            if (known == seen_.end()) continue;
            const PeerID peer = known->peer;
            seen_.erase(known);
            if (delegate_) delegate_->lostPeer(*this, peer);
            continue;
        }
        if (known != seen_.end()) {
            known->heard = clock_->uptime();
            known->address = source;
            known->port = beacon->port;
            continue;
        }
        const PeerID peer(beacon->instance, beacon->name);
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

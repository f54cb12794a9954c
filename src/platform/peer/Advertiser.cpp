#include "platform/peer/Advertiser.h"

#include "platform/peer/Beacon.h"
#include "platform/peer/PeerNetwork.h"
#include "platform/peer/Session.h"

#include <QPointer>

namespace platform::peer {

namespace {

constexpr std::chrono::milliseconds beaconInterval{1000};
// Invitations waiting at once; more are turned away unread.
constexpr qsizetype maximumPending = 8;

} // namespace

Advertiser::Advertiser(PeerID local, std::optional<QHash<QString, QString>> discoveryInfo,
                       QString service, std::shared_ptr<Clock> clock, QString receiveFolder,
                       ConnectionTimings timings)
    : local_(std::move(local))
    , info_(std::move(discoveryInfo))
    , service_(std::move(service))
    , clock_(std::move(clock))
    , receiveFolder_(std::move(receiveFolder))
    , timings_(timings) {
    connect(&server_, &QTcpServer::newConnection, this, &Advertiser::accept);
}

Advertiser::~Advertiser() {
    stopAdvertisingPeer();
}

void Advertiser::startAdvertisingPeer() {
    if (server_.isListening()) return;
    if (!server_.listen(network::sessionAddress(), 0)) {
        if (delegate_) delegate_->didNotStartAdvertising(*this, server_.errorString());
        return;
    }
    beacon(false);
}

void Advertiser::stopAdvertisingPeer() {
    if (!server_.isListening()) return;
    beaconTask_.cancel();
    beacon(true);
    server_.close();
    for (Connection* link : std::exchange(pending_, {})) {
        link->onClosed = nullptr;
        link->close(QStringLiteral("Advertising stopped"));
        link->deleteLater();
    }
}

void Advertiser::beacon(bool bye) {
    Beacon message;
    message.service = service_;
    message.instance = local_.instance();
    message.name = local_.displayName();
    message.port = server_.serverPort();
    message.info = info_;
    message.bye = bye;
    const QByteArray datagram = message.encoded();
    const quint16 port = network::beaconPort();
    for (const QHostAddress& address : network::broadcastAddresses())
        sender_.writeDatagram(datagram, address, port);
    if (!bye) beaconTask_ = clock_->schedule(beaconInterval, [this] { beacon(false); });
}

void Advertiser::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        if (pending_.size() >= maximumPending ||
            !network::takesSessionsAt(socket->localAddress())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* link = new Connection(Connection::Role::Invitee, local_, service_, clock_,
                                    receiveFolder_, socket, timings_);
        link->setParent(this);
        pending_ << link;
        link->onClosed = [this, link] {
            pending_.removeOne(link);
            link->deleteLater();
        };
        link->onInvitation = [this, link] {
            if (!delegate_ || !link->remote()) return; // never answered: it expires
            QPointer<Connection> waiting(link);
            QPointer<Advertiser> advertiser(this);
            auto answered = std::make_shared<bool>(false);
            delegate_->didReceiveInvitation(
                *this, *link->remote(),
                [waiting, advertiser, answered](bool accept, Session* session) {
                    if (*answered || !waiting || !advertiser ||
                        waiting->state() != Connection::State::AwaitingAnswer)
                        return;
                    *answered = true;
                    if (!accept || !session) {
                        waiting->answer(false);
                        return;
                    }
                    advertiser->pending_.removeOne(waiting.data());
                    waiting->onClosed = nullptr;
                    waiting->onInvitation = nullptr;
                    session->adopt(std::unique_ptr<Connection>(waiting.data()));
                });
        };
        link->start();
    }
}

} // namespace platform::peer

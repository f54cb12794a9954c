/*
 * Announces the local peer by broadcast and turns incoming TCP connections into invitations for
 * the delegate. While the server listens, a beacon carrying its port repeats every second. An
 * accepted socket becomes a Connection held in opening_ until its invitation arrives, then in
 * waiting_ until it is answered; both lists are capped in total and per address. An accepted link
 * passes to a Session, while the others end in closed, which deletes them.
 */
#include "platform/peer/Advertiser.h"

#include "platform/peer/Beacon.h"
#include "platform/peer/PeerNetwork.h"
#include "platform/peer/Session.h"

#include <QPointer>

#include <algorithm>

namespace platform::peer {

namespace {

constexpr std::chrono::milliseconds beaconInterval{1000};
// Links without an invitation yet, in all and from one address.
constexpr qsizetype maximumOpening = 4;
constexpr qsizetype maximumOpeningPerAddress = 2;
// Invitations waiting for the user, in all and from one address.
constexpr qsizetype maximumWaiting = 8;
constexpr qsizetype maximumWaitingPerAddress = 4;

qsizetype countFrom(const auto& pending, const QHostAddress& address) {
    return std::count_if(pending.cbegin(), pending.cend(),
                         [&](const auto& entry) { return entry.address == address; });
}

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

// Stopping here closes the links while the lists and the delegate pointer still exist; as child
// objects they would otherwise outlast those members.
Advertiser::~Advertiser() {
    stopAdvertisingPeer();
}

void Advertiser::startAdvertisingPeer() {
    if (server_.isListening()) return;
    // Port 0 lets the system choose a free port, which the beacon then announces.
    if (!server_.listen(network::sessionAddress(), 0)) {
        if (delegate_) delegate_->didNotStartAdvertising(*this, server_.errorString());
        return;
    }
    beacon(false);
}

void Advertiser::stopAdvertisingPeer() {
    if (!server_.isListening()) return;
    beaconTask_.cancel();
    // The goodbye goes out before the server closes, since serverPort() is 0 once it no longer
    // listens.
    beacon(true);
    server_.close();
    // Each link's end takes it off its list; an invitation the user still sees is withdrawn.
    for (const QList<Pending>& list : {opening_, waiting_})
        for (const Pending& entry : list)
            entry.link->close(QStringLiteral("Advertising stopped"));
}

void Advertiser::beacon(bool bye) {
    Beacon message;
    message.service = service_;
    message.instance = local_.instance();
    message.name = local_.displayName();
    message.port = server_.serverPort();
    message.info = info_;
    message.bye = bye;
    message.addresses = network::sessionAddresses();
    const QByteArray datagram = message.encoded();
    const quint16 port = network::beaconPort();
    for (const QHostAddress& address : network::broadcastAddresses())
        sender_.writeDatagram(datagram, address, port);
    // Each beacon schedules the next one; keeping the task lets stopAdvertisingPeer cancel it. A
    // goodbye schedules nothing.
    if (!bye) beaconTask_ = clock_->schedule(beaconInterval, [this] { beacon(false); });
}

void Advertiser::accept() {
    // One signal may stand for several connections, so the queue is drained.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // This comes before makeRoomFor, so a refused socket pushes out no other link.
        if (!network::takesSessionsAt(socket->localAddress())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // An IPv4 peer may appear as an IPv4-mapped IPv6 address. Reducing it to plain IPv4 makes
        // both forms count as one address against the limits.
        bool mapped = false;
        const quint32 v4 = socket->peerAddress().toIPv4Address(&mapped);
        const QHostAddress address = mapped ? QHostAddress(v4) : socket->peerAddress();
        makeRoomFor(address);
        auto* link = new Connection(Connection::Role::Invitee, local_, service_, clock_,
                                    receiveFolder_, socket, timings_);
        link->setParent(this);
        opening_ << Pending{link, address};
        // The entry and the callbacks are in place before start, so nothing the link reports from
        // then on is missed.
        link->onClosed = [this, link] { closed(link); };
        link->onInvitation = [this, link] { invited(link); };
        link->start();
    }
}

// Closes at most one link so that the newcomer can be added. An address already at its limit of 2
// loses its own oldest link. Otherwise, with all 4 places taken, the most crowded address gives
// one up: if A holds 2, B and C 1 each, and D arrives, A's oldest is closed.
void Advertiser::makeRoomFor(const QHostAddress& address) {
    QHostAddress crowded = address;
    if (countFrom(opening_, address) < maximumOpeningPerAddress) {
        if (opening_.size() < maximumOpening) return;
        for (const Pending& entry : std::as_const(opening_))
            if (countFrom(opening_, entry.address) > countFrom(opening_, crowded))
                crowded = entry.address;
    }
    for (const Pending& entry : std::as_const(opening_))
        if (entry.address == crowded)
            return entry.link->close(QStringLiteral("Too many links from one place wait"));
}

void Advertiser::invited(Connection* link) {
    const auto found = std::find_if(opening_.begin(), opening_.end(),
                                    [&](const Pending& entry) { return entry.link == link; });
    if (found == opening_.end() || !link->remote()) return;
    // Copied because erase invalidates the iterator.
    const Pending entry = *found;
    opening_.erase(found);
    const bool sameIdentity =
        std::any_of(waiting_.cbegin(), waiting_.cend(),
                    [&](const Pending& other) { return other.link->remote() == link->remote(); });
    // A second invitation from an identity already waiting is refused, and the first keeps its
    // place. The refused link is in neither list by now, so the delegate hears nothing of it.
    if (sameIdentity || !makeWaitingRoomFor(entry.address)) return link->answer(false);
    waiting_ << entry;
    if (!delegate_) return; // never answered: it expires
    QPointer<Connection> waiting(link);
    QPointer<Advertiser> advertiser(this);
    delegate_->didReceiveInvitation(
        *this, *link->remote(), entry.address,
        [waiting, advertiser](bool accept, Session* session) {
            // The delegate may answer after the link or the advertiser is gone; the guarded
            // pointers turn such an answer into nothing.
            if (!waiting || !advertiser || waiting->state() != Connection::State::AwaitingAnswer)
                return;
            // Answered: no longer waiting, and its end is no withdrawal.
            const qsizetype was = advertiser->waiting_.removeIf(
                [&](const Pending& entry) { return entry.link == waiting.data(); });
            if (was == 0) return;
            if (!accept || !session) return waiting->answer(false);
            // From here the session owns the link; with its old callback, closed would delete it a
            // second time.
            waiting->onClosed = nullptr;
            waiting->onInvitation = nullptr;
            session->adopt(std::unique_ptr<Connection>(waiting.data()));
        });
}

// Decides whether a new invitation may wait, displacing another if needed. With 8 waiting as 4
// from A, 3 from B and 1 from C, another from C displaces one of A's. With four addresses holding
// 2 each, another from any of them is refused, as nobody holds more.
bool Advertiser::makeWaitingRoomFor(const QHostAddress& address) {
    const qsizetype own = countFrom(waiting_, address);
    if (own >= maximumWaitingPerAddress) return false;
    if (waiting_.size() < maximumWaiting) return true;
    qsizetype most = 0;
    for (const Pending& entry : std::as_const(waiting_))
        most = std::max(most, countFrom(waiting_, entry.address));
    if (most <= own) return false;
    // The newest of an address holding most that the delegate holds least goes; its end takes it
    // off the list and tells the delegate it was withdrawn.
    Connection* displaced = nullptr;
    // Starting at 2 means an invitation for which holds returns 2 or more is not displaced. The
    // strict comparison while walking from newest to oldest keeps the newest among equals.
    int least = 2;
    for (auto it = waiting_.crbegin(); it != waiting_.crend(); ++it) {
        if (countFrom(waiting_, it->address) != most) continue;
        const int held = holds ? holds(*it->link->remote(), it->address) : 0;
        if (held < least) {
            least = held;
            displaced = it->link;
        }
    }
    if (!displaced) return false;
    displaced->answer(false);
    return true;
}

void Advertiser::closed(Connection* link) {
    opening_.removeIf([&](const Pending& entry) { return entry.link == link; });
    const bool withdrawn =
        waiting_.removeIf([&](const Pending& entry) { return entry.link == link; }) > 0;
    // Deletion is deferred because this runs inside the link's own callback, and remote() and
    // closeReason() are still read below.
    link->deleteLater();
    if (withdrawn && delegate_ && link->remote())
        delegate_->invitationWithdrawn(*this, *link->remote(), link->closeReason());
}

} // namespace platform::peer

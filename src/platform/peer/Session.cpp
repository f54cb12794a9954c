/*
 * Carries data and files between a delegate and a list of links, each a Connection the session
 * owns as a QObject child. Outgoing links from connectPeer() and incoming ones from adopt() both
 * pass through attach(), whose callbacks turn link events into delegate calls. Sending looks the
 * peer up among the links in the Connected state, so a link still connecting is not used. A closed
 * link leaves the list first and is deleted later by the event loop.
 */
#include "platform/peer/Session.h"

#include <QPointer>

namespace platform::peer {

Session::Session(PeerID local, QString service, std::shared_ptr<Clock> clock, QString receiveFolder,
                 ConnectionTimings timings)
    : local_(std::move(local))
    , service_(std::move(service))
    , clock_(std::move(clock))
    , receiveFolder_(std::move(receiveFolder))
    , timings_(timings) {}

Session::~Session() {
    // Cleared first, so a callback that fires during the deletions reaches no delegate; a file
    // finished at that moment is removed by onResourceFinished.
    delegate_ = nullptr;
    // The links go here and not in QObject's child cleanup, which runs after the members their
    // callbacks use are destroyed. Emptying links_ first keeps lookups from meeting a deleted
    // link, and dropping onClosed avoids a deleteLater() on one being deleted.
    for (Connection* link : std::exchange(links_, {})) {
        link->onClosed = nullptr;
        delete link;
    }
}

QList<PeerID> Session::connectedPeers() const {
    QList<PeerID> peers;
    for (const Connection* link : links_)
        if (link->state() == Connection::State::Connected && link->remote() &&
            !peers.contains(*link->remote()))
            peers << *link->remote();
    return peers;
}

Connection* Session::connectedLink(const PeerID& peer) const {
    for (Connection* link : links_)
        if (link->state() == Connection::State::Connected && link->remote() == peer) return link;
    return nullptr;
}

// Finds the link of every peer before sending on one, so an unconnected peer late in the list
// stops the whole send. A peer named twice is sent the data twice.
bool Session::send(const QByteArray& data, const QList<PeerID>& peers, QString* error) {
    QList<Connection*> targets;
    for (const PeerID& peer : peers) {
        Connection* link = connectedLink(peer);
        if (!link) {
            if (error) *error = QStringLiteral("Peer %1 is not connected").arg(peer.displayName());
            return false;
        }
        targets << link;
    }
    if (data.size() > maximumFrameSize - 64) {
        if (error) *error = QStringLiteral("Message too large");
        return false;
    }
    for (Connection* link : targets)
        link->sendData(data);
    return true;
}

std::shared_ptr<Progress>
Session::sendResource(const QString& path, const QString& name, const PeerID& peer,
                      std::function<void(std::optional<QString>)> completion) {
    if (Connection* link = connectedLink(peer))
        return link->sendResource(path, name, std::move(completion));
    auto progress = std::make_shared<Progress>();
    progress->cancel();
    // Queued, so the completion runs after the caller has its Progress. If the session is
    // destroyed before that, Qt drops the call and the completion does not run.
    QMetaObject::invokeMethod(
        this,
        [completion = std::move(completion)] {
            if (completion) completion(QStringLiteral("Peer is not connected"));
        },
        Qt::QueuedConnection);
    return progress;
}

void Session::disconnect() {
    // Walks a copy, because onClosed takes the link out of links_ while close() may still be
    // running in this loop.
    for (Connection* link : QList<Connection*>(links_))
        link->close(QStringLiteral("Disconnected"));
}

void Session::connectPeer(const PeerID& peer, const QHostAddress& address, quint16 port,
                          std::chrono::milliseconds timeout) {
    auto* link = new Connection(Connection::Role::Inviter, local_, service_, clock_, receiveFolder_,
                                new QTcpSocket, timings_);
    attach(link);
    // Reported before invite() starts, so that Connecting cannot follow an outcome the callbacks
    // report.
    report(peer, address, SessionState::Connecting);
    link->invite(peer, address, port, timeout);
}

void Session::adopt(std::unique_ptr<Connection> connection) {
    Connection* link = connection.release();
    attach(link);
    // A peer is its link: a second link that claims a connected identity is declined.
    link->answer(!link->remote() || !connectedLink(*link->remote()));
}

void Session::attach(Connection* link) {
    link->setParent(this);
    links_ << link;
    // Two links to one identity can be under way together. If A connects first, B finds A here and
    // closes itself, and B's onClosed still sees A connected and reports nothing.
    link->onConnected = [this, link] {
        if (!link->remote()) return;
        for (const Connection* other : std::as_const(links_))
            if (other != link && other->state() == Connection::State::Connected &&
                other->remote() == link->remote())
                return link->close(QStringLiteral("The peer is already connected"));
        report(*link->remote(), link->address(), SessionState::Connected);
    };
    // The link is removed before the lookup, so it cannot count as its peer's remaining link.
    // Deletion waits for the event loop because this callback belongs to the link and is still
    // running.
    link->onClosed = [this, link] {
        links_.removeOne(link);
        link->deleteLater();
        // A link turned away leaves the peer's own link connected.
        if (link->remote() && !connectedLink(*link->remote()))
            report(*link->remote(), link->address(), SessionState::NotConnected);
    };
    link->acceptResource = [this, link](const QString& name, qint64 size) {
        return delegate_ && link->remote() &&
               delegate_->shouldReceiveResource(*this, name, size, *link->remote());
    };
    link->onData = [this, link](const QByteArray& data) {
        if (delegate_ && link->remote()) delegate_->didReceiveData(*this, data, *link->remote());
    };
    link->onResourceStarted = [this, link](const QString& name,
                                           std::shared_ptr<Progress> progress) {
        if (delegate_ && link->remote())
            delegate_->didStartReceivingResource(*this, name, *link->remote(), std::move(progress));
    };
    // Without a delegate or an identity nobody takes over the file, so it is deleted rather than
    // left in the receive folder.
    link->onResourceFinished = [this, link](const QString& name, const std::optional<QString>& path,
                                            const QString& error) {
        if (delegate_ && link->remote())
            delegate_->didFinishReceivingResource(*this, name, *link->remote(), path, error);
        else if (path)
            QFile::remove(*path);
    };
}

void Session::report(const PeerID& peer, const QHostAddress& address, SessionState state) {
    if (delegate_) delegate_->peerDidChangeState(*this, peer, address, state);
}

} // namespace platform::peer

/*
 * Runs this device's side of peer connections: it advertises, browses, invites, and exchanges data
 * and files through one current session, reporting to a single delegate. Events from the session,
 * advertiser and browser arrive as direct calls, and the delegate hears of them on a later turn of
 * the event loop, except where a file needs its verdict at once. Incoming invitations wait in
 * waiting_ and move one at a time into shown_, where the user's answer, a withdrawal or a
 * contested identity ends them. Replaced sessions, advertisers and browsers are detached first and
 * then kept alive for a while by hold.
 */
#include "peerkit/MultiPeerManager.h"

#include "peerkit/Loggers.h"
#include "peerkit/PeerNames.h"

#include "platform/log/LogText.h"

#include <QFile>
#include <QPointer>
#include <QUrl>
#include <QUuid>

namespace peerkit {

using platform::LogLevel;
using platform::peer::Advertiser;
using platform::peer::Browser;
using platform::peer::PeerID;
using platform::peer::Progress;
using platform::peer::Session;
using platform::peer::SessionState;

namespace {

// The name, a blank and the first group of the new identity, so that the name a user reads on
// the other device is the one its rows show for this identity (PeerNames.h).
PeerID newPeerID(const QString& name) {
    // The identity is random, so a rebuilt manager is a different peer to others even under the
    // same name.
    const QUuid instance = QUuid::createUuid();
    return PeerID(instance, name + u' ' + shortIdentity(instance));
}

// Qt objects let go on a later turn of the loop, never inside one of their own signals.
template <class T> std::shared_ptr<T> laterDeleted(T* object) {
    return std::shared_ptr<T>(object, [](T* gone) { gone->deleteLater(); });
}

// How long hold keeps a replaced object before letting go of it.
constexpr std::chrono::milliseconds releaseDelay{2000};

} // namespace

// Members are initialised in the order the class declares them, not the order written here.
// peerID_ reads name_, and displayName_ reads peerID_, so the declarations must keep that order.
MultiPeerManager::MultiPeerManager(QString name, QString serviceType,
                                   std::shared_ptr<platform::peer::Clock> clock)
    : name_(std::move(name))
    , serviceType_(std::move(serviceType))
    , peerID_(newPeerID(name_))
    , displayName_(peerID_.displayName())
    , clock_(std::move(clock)) {
    // Made in the body, once every member it reads, such as receiveFolder_, is initialised. From
    // here on session_ is not null until the destructor, and the other methods use it unchecked.
    session_ = makeSession();
    log::multipeer().log("Init MultiPeerManager with " + platform::quotedForLog(displayName_) +
                         " and " + platform::quotedForLog(serviceType_));
}

// The delegate goes first, so that nothing done during the teardown is reported to it. holds_ is
// emptied last, because stopAdvertising has just put the advertiser there.
MultiPeerManager::~MultiPeerManager() {
    delegate_ = nullptr;
    stopAdvertising();
    if (browser_) {
        browser_->setDelegate(nullptr);
        browser_.reset();
    }
    session_->setDelegate(nullptr);
    session_.reset();
    holds_.clear();
}

// Each session is made with the same peerID_, so other devices see the same identity after a
// reset.
std::unique_ptr<Session> MultiPeerManager::makeSession() {
    auto session = std::make_unique<Session>(peerID_, serviceType_, clock_, receiveFolder_.path());
    session->setDelegate(this);
    return session;
}

QList<PeerID> MultiPeerManager::connectedPeers() const {
    return session_->connectedPeers();
}

void MultiPeerManager::startAdvertising() {
    log::multipeer().log("Start advertiser");
    // The discovery info is read once per start, so a change in what the delegate returns takes
    // effect only when advertising is started again.
    const std::optional<DiscoveryInfo> info = delegate_ ? delegate_->discoveryInfo() : std::nullopt;
    if (advertiser_) stopAdvertising();
    advertiser_ =
        laterDeleted(new Advertiser(peerID_, info, serviceType_, clock_, receiveFolder_.path()));
    advertiser_->setDelegate(this);
    // The invitation before the user is answered by the user alone, and a device beaconing in
    // the list gives way last.
    advertiser_->holds = [this](const PeerID& peer, const QHostAddress& address) {
        // The shown invitation ranks 2, a peer the browser hears beaconing from this very address
        // 1, and the rest 0. While this device is not browsing, just the shown one ranks above 0.
        if (shown_ && shown_->peer == peer) return 2;
        return browser_ && browser_->beaconsFrom(peer, address) ? 1 : 0;
    };
    advertiser_->startAdvertisingPeer();
}

void MultiPeerManager::stopAdvertising() {
    log::multipeer().log("Stop advertiser");
    if (!advertiser_) return;
    advertiser_->stopAdvertisingPeer();
    // The advertiser outlives this call inside hold, so both ways back into this object are cut
    // before it is handed over.
    advertiser_->setDelegate(nullptr);
    advertiser_->holds = nullptr;
    hold(std::exchange(advertiser_, nullptr));
}

void MultiPeerManager::startBrowsing() {
    log::multipeer().log("Start browsing");
    if (browser_) stopBrowsing();
    browser_ = laterDeleted(new Browser(peerID_, serviceType_, clock_));
    browser_->setDelegate(this);
    browser_->keeps = [this](const PeerID& peer) {
        // These are the peers still in use here: the one last invited, the one whose invitation is
        // before the user, and those connected. The session is looked up at each call, so the test
        // stays right after resetSession replaces it.
        return peer == inviting_ || (shown_ && shown_->peer == peer) ||
               session_->connectedPeers().contains(peer);
    };
    browser_->startBrowsingForPeers();
}

// Stops and starts the same Browser, so its delegate and its keeps function stay in place, where
// startBrowsing would build a new one.
void MultiPeerManager::restartBrowsing() {
    if (!browser_) return startBrowsing();
    log::multipeer().log("Restart browsing");
    browser_->stopBrowsingForPeers();
    browser_->startBrowsingForPeers();
}

void MultiPeerManager::stopBrowsing() {
    log::multipeer().log("Stop browsing");
    if (!browser_) return;
    browser_->stopBrowsingForPeers();
    browser_->setDelegate(nullptr);
    browser_->keeps = nullptr;
    hold(std::exchange(browser_, nullptr));
}

// Knowledge of contested identities comes from the browser alone. While this device is not
// browsing no peer counts as contested, and the checks in answered and shouldReceiveResource let
// it through.
bool MultiPeerManager::isContested(const PeerID& peer) const {
    return browser_ && browser_->isContested(peer);
}

bool MultiPeerManager::hears(const PeerID& peer) const {
    return browser_ && browser_->hears(peer);
}

bool MultiPeerManager::invite(const PeerID& peer, double timeoutSeconds) {
    if (!browser_) return false;
    // Set before the call, so that keeps already covers the peer while the browser works on the
    // invitation.
    inviting_ = peer;
    // Negative timeouts become 0 and fractions of a millisecond are cut off: 1.5 gives 1500 ms, -3
    // gives 0.
    const auto timeout = std::chrono::milliseconds(qint64(std::max(timeoutSeconds, 0.0) * 1000));
    return browser_->invitePeer(peer, *session_, timeout);
}

// With nobody connected the data is dropped without a log line. A failed send is logged but not
// reported to the caller, and this holds for the single-peer form below too.
void MultiPeerManager::sendData(const QByteArray& data) {
    const QList<PeerID> peers = session_->connectedPeers();
    if (peers.isEmpty()) return;
    QString error;
    if (!session_->send(data, peers, &error))
        outsideTrafficLog_.write(log::multipeer(), LogLevel::Error,
                                 "Failed to send with error: " +
                                     platform::quotedForLog(error, 200));
}

void MultiPeerManager::sendData(const QByteArray& data, const PeerID& peer) {
    QString error;
    if (!session_->send(data, {peer}, &error))
        outsideTrafficLog_.write(log::multipeer(), LogLevel::Error,
                                 "Failed to send with error: " +
                                     platform::quotedForLog(error, 200));
}

void MultiPeerManager::sendFile(const QString& path, const QString& name) {
    const QList<PeerID> peers = session_->connectedPeers();
    if (peers.isEmpty()) return;
    // Unlike sendData without a peer, this does not reach everyone: the file goes to the first
    // connected peer only.
    sendFile(path, name, peers.first());
}

void MultiPeerManager::sendFile(const QString& path, const QString& name, const PeerID& peer) {
    // For a peer that is no longer connected nothing is sent, and the delegate gets no
    // didSendMedia.
    if (!session_->connectedPeers().contains(peer)) return;
    // A peer's request sends a file: its line is the traffic's.
    outsideTrafficLog_.write(
        log::multipeer(), LogLevel::Default,
        "Send file at " +
            platform::quotedForLog(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded),
                                   platform::logQuoteLength));
    // The transfer may end after this manager is gone, so the completion holds a guarded pointer
    // instead of this.
    QPointer<MultiPeerManager> self(this);
    session_->sendResource(path, name, peer, [self](std::optional<QString> error) {
        if (!self) return;
        if (error)
            self->outsideTrafficLog_.write(log::multipeer(), LogLevel::Error,
                                           "Failed to send file with error: " +
                                               platform::quotedForLog(*error, 200));
        // Called after a failed transfer as well, so the delegate can read it as the end of the
        // attempt but not as proof of delivery.
        if (self->delegate_) self->delegate_->didSendMedia(*self);
    });
}

void MultiPeerManager::disconnect() {
    log::multipeer().log("Disconnect session");
    session_->disconnect();
}

void MultiPeerManager::resetSession() {
    log::multipeer().log("Reset session");
    // Detached before it is replaced, so no later event of the old session reaches this object or
    // is taken for one of the new session.
    session_->setDelegate(nullptr);
    // makeSession runs before the exchange, so session_ goes straight from the old session to the
    // new one and is not null in between.
    std::unique_ptr<Session> old = std::exchange(session_, makeSession());
    hold(laterDeleted(old.release()));
}

void MultiPeerManager::hold(std::shared_ptr<QObject> object) {
    // The slot is made before the task is scheduled, so that the task can carry the position of
    // its own entry and erase it when it runs.
    auto slot = holds_.emplace(holds_.end());
    *slot = clock_->schedule(releaseDelay, [this, slot, object]() mutable {
        // The reference is dropped before the entry is erased, because erasing may destroy the
        // task that is running, along with what it captured.
        object.reset();
        holds_.erase(slot);
    });
}

// The delegate is looked up when the call runs, not when it is posted: a call posted before the
// delegate was cleared is dropped, and one posted before it was replaced goes to the new one.
// Calls run in the order they were posted, and those still waiting when this object is destroyed
// are discarded by Qt.
void MultiPeerManager::post(std::function<void(MultiPeerManagerDelegate&)> call) {
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            if (delegate_) call(*delegate_);
        },
        Qt::QueuedConnection);
}

void MultiPeerManager::peerDidChangeState(Session& session, const PeerID& peer,
                                          const QHostAddress& address, SessionState state) {
    outsideTrafficLog_.write(log::multipeer(), LogLevel::Default, "Session did change state");
    // A link claims its identity from its address for as long as it lives.
    if (browser_ && state != SessionState::Connecting)
        browser_->heardLink(peer, address, state == SessionState::Connected);
    switch (state) {
    case SessionState::Connected:
        post([peer](MultiPeerManagerDelegate& delegate) { delegate.didConnect(peer); });
        return;
    case SessionState::Connecting:
        outsideTrafficLog_.write(log::multipeer(), LogLevel::Default,
                                 "Connecting: " + platform::quotedForLog(peer.displayName()));
        return;
    case SessionState::NotConnected: {
        // The reset waits until the delegate has heard of the disconnect. If two peers drop in the
        // same turn, the first task finds no peer left and resets; the second still reports its
        // peer, but its session is no longer the current one, so the fresh session is not replaced
        // again. While another peer remains connected, the session stays.
        QPointer<Session> changed(&session);
        QMetaObject::invokeMethod(
            this,
            [this, peer, changed] {
                if (delegate_) delegate_->didDisconnect(peer);
                // Every new connection starts in a fresh session.
                if (changed && changed == session_.get() && session_->connectedPeers().isEmpty())
                    resetSession();
            },
            Qt::QueuedConnection);
        return;
    }
    }
}

void MultiPeerManager::didReceiveData(Session&, const QByteArray& data, const PeerID& peer) {
    post([this, data, peer](MultiPeerManagerDelegate& delegate) {
        delegate.didReceiveData(*this, data, peer);
    });
}

bool MultiPeerManager::shouldReceiveResource(Session&, const QString& name, qint64 size,
                                             const PeerID& peer) {
    // The session needs the verdict at once, so the delegate is asked directly instead of through
    // post. Without a delegate every file is refused, and a refusal by the delegate itself is not
    // reported back to it.
    if (!delegate_ || !delegate_->shouldReceiveResource(*this, name, size, peer)) return false;
    if (!isContested(peer)) return true;
    // The link may be the copy: nothing it sends is kept while another place claims it, and the
    // file asked for fails with the reason.
    const QString reason = QStringLiteral("Two devices claim its identity");
    outsideTrafficLog_.write(log::multipeer(), LogLevel::Default,
                             "Refused a file from: " + platform::quotedForLog(peer.displayName()) +
                                 ": two devices claim its identity");
    // The delegate has already agreed to this file and may be expecting it, so it is told that the
    // file will not come.
    post([this, name, peer, reason](MultiPeerManagerDelegate& delegate) {
        delegate.didFailReceivingResource(*this, name, peer, reason);
    });
    return false;
}

void MultiPeerManager::didStartReceivingResource(Session&, const QString& name, const PeerID& peer,
                                                 std::shared_ptr<Progress> progress) {
    post([this, name, peer, progress](MultiPeerManagerDelegate& delegate) {
        delegate.didStartReceivingResource(*this, name, peer, progress);
    });
}

void MultiPeerManager::didFinishReceivingResource(Session&, const QString& name, const PeerID& peer,
                                                  const std::optional<QString>& path,
                                                  const QString& error) {
    if (!path) {
        outsideTrafficLog_.write(log::multipeer(), LogLevel::Error,
                                 "Unable to receive resource: " +
                                     platform::quotedForLog(error, 200));
        post([this, name, peer, error](MultiPeerManagerDelegate& delegate) {
            delegate.didFailReceivingResource(*this, name, peer, error);
        });
        return;
    }
    // post would silently drop the call if there were no delegate, and the file would stay in the
    // receive folder. This task therefore has a branch of its own that deletes it.
    const QString file = *path;
    QMetaObject::invokeMethod(
        this,
        [this, name, peer, file] {
            if (delegate_)
                delegate_->didFinishReceivingResource(*this, name, peer, file);
            else
                QFile::remove(file); // nobody to take it
        },
        Qt::QueuedConnection);
}

void MultiPeerManager::didReceiveInvitation(Advertiser&, const PeerID& peer,
                                            const QHostAddress& address,
                                            std::function<void(bool, Session*)> handler) {
    outsideTrafficLog_.write(log::multipeer(), LogLevel::Default,
                             "Received invitation from peer: " +
                                 platform::quotedForLog(peer.displayName()));
    // This comes before the check for recent declines, so the browser hears of every invitation,
    // including those refused just below.
    if (browser_ && browser_->heardHello(peer, address)) {
        outsideTrafficLog_.write(
            log::multipeer(), LogLevel::Default,
            "Refused invitation from: " + platform::quotedForLog(peer.displayName()) +
                ": two devices claim its identity");
        return handler(false, nullptr);
    }
    if (declinedLately(peer, address)) return handler(false, nullptr);
    // The handler is kept with the invitation until answered, declineWaiting or withdrawContested
    // calls it. An invitation its sender withdraws is dropped without a call.
    waiting_.push_back(Invitation{peer, address, std::move(handler)});
    showNext();
}

void MultiPeerManager::showNext() {
    if (shown_ || waiting_.empty()) return;
    // A device beaconing in the list from the address it invites from goes first; then each
    // address in turn, the one shown longest ago (or never) first, so that no address keeps the
    // user busy with its own; then the oldest.
    const auto turn = [&](const Invitation& invitation) {
        // Pairs compare by their first part, and false sorts before true, so listed devices lead.
        // Given a listed one last shown at 7, an unlisted one never shown (0) and a listed one
        // last shown at 3, the third goes first. Among equals min_element returns the earliest,
        // which is the oldest, since new ones are added at the back.
        const bool listed = browser_ && browser_->beaconsFrom(invitation.peer, invitation.address);
        return std::pair(!listed, lastShown_.value(invitation.address, 0));
    };
    const auto next = std::min_element(
        waiting_.begin(), waiting_.end(),
        [&](const Invitation& a, const Invitation& b) { return turn(a) < turn(b); });
    shown_ = std::move(*next);
    waiting_.erase(next);
    // The serial tells this showing from later ones, so that an answer to an invitation already
    // gone cannot settle its successor.
    const quint64 serial = ++shownSerial_;
    lastShown_.insert(shown_->address, serial);
    // Drops the addresses that are neither shown nor waiting, so the table cannot outgrow the
    // queue by more than one. An address that comes back later counts as never shown.
    lastShown_.removeIf([&](auto it) {
        return it.key() != shown_->address &&
               std::none_of(waiting_.cbegin(), waiting_.cend(),
                            [&](const Invitation& waiting) { return waiting.address == it.key(); });
    });
    const PeerID peer = shown_->peer;
    QMetaObject::invokeMethod(
        this,
        [this, peer, serial] {
            // Without a delegate the invitation is never answered and runs out.
            if (!delegate_ || serial != shownSerial_ || !shown_) return;
            QPointer<MultiPeerManager> self(this);
            delegate_->didReceiveInvitationFromPeer(*this, peer, [self, serial](bool accept) {
                if (self) self->answered(serial, accept);
            });
        },
        Qt::QueuedConnection);
}

void MultiPeerManager::answered(quint64 serial, bool accept) {
    // Ignores a second answer to the same invitation and an answer that comes after a withdrawal.
    // If number 4 was withdrawn and 5 is shown, an answer to 4 changes nothing.
    if (!shown_ || serial != shownSerial_) return;
    Invitation invitation = std::move(*shown_);
    shown_.reset();
    // Checked again here because a second claimant may have turned up while the user was deciding.
    // This refusal is not the user's, so neither the identity nor the address is remembered as
    // declined.
    if (accept && isContested(invitation.peer)) {
        outsideTrafficLog_.write(
            log::multipeer(), LogLevel::Default,
            "Refused invitation from: " + platform::quotedForLog(invitation.peer.displayName()) +
                ": two devices claim its identity");
        accept = false;
    } else if (!accept) {
        const auto now = clock_->uptime();
        // An entry exactly declineMemory old counts as expired, which matches the strict
        // comparison in declinedLately. Clearing old entries at each decline keeps both tables
        // from growing without end.
        const auto expired = [&](auto it) { return now - it.value() >= declineMemory; };
        declinedPeers_.removeIf(expired);
        declinedAddresses_.removeIf(expired);
        // An identity is held back only where it beacons from: a claimant elsewhere may be a
        // copy, and its decline must not hold back the device it copied.
        const bool itsOwn = browser_ && browser_->beaconsFrom(invitation.peer, invitation.address);
        if (itsOwn) declinedPeers_.insert(invitation.peer.instance(), now);
        declinedAddresses_.insert(invitation.address, now);
        outsideTrafficLog_.write(
            log::multipeer(), LogLevel::Default,
            "Declined invitation from: " + platform::quotedForLog(invitation.peer.displayName()) +
                " at " + platform::quotedForLog(invitation.address.toString()) +
                (itsOwn ? platform::LogMessage(
                              "; its invitations and its address's are not shown for ")
                        : platform::LogMessage("; its address's invitations are not shown for ")) +
                qint64(std::chrono::duration_cast<std::chrono::seconds>(declineMemory).count()) +
                " s");
        // Invitations already waiting passed the check in didReceiveInvitation before this
        // decline, so they are refused here; otherwise showNext could put the same device straight
        // back before the user.
        declineWaiting([&](const Invitation& waiting) {
            return (itsOwn && waiting.peer == invitation.peer) ||
                   waiting.address == invitation.address;
        });
    }
    // By now shown_ is empty and the declines are recorded, so a call back into this object from
    // the handler meets a settled state.
    invitation.answer(accept, accept ? session_.get() : nullptr);
    showNext();
}

// Either match is enough. Identities are compared by instance and not by name, so a new display
// name does not get round a decline.
bool MultiPeerManager::declinedLately(const PeerID& peer, const QHostAddress& address) {
    const auto now = clock_->uptime();
    const auto lately = [&](const auto& memory, const auto& key) {
        const auto found = memory.constFind(key);
        return found != memory.cend() && now - found.value() < declineMemory;
    };
    return lately(declinedPeers_, peer.instance()) || lately(declinedAddresses_, address);
}

void MultiPeerManager::declineWaiting(const std::function<bool(const Invitation&)>& matches) {
    // The matches are taken out first and answered afterwards, because a handler that led back to
    // waiting_ during the loop could invalidate the iterator.
    std::vector<Invitation> declined;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (!matches(*it)) {
            ++it;
            continue;
        }
        declined.push_back(std::move(*it));
        it = waiting_.erase(it);
    }
    for (Invitation& invitation : declined)
        invitation.answer(false, nullptr);
}

void MultiPeerManager::invitationWithdrawn(Advertiser&, const PeerID& peer, const QString& reason) {
    if (!shown_ || shown_->peer != peer) {
        // The user has not seen these, so they go without a word to the delegate.
        std::erase_if(waiting_, [&](const Invitation& waiting) { return waiting.peer == peer; });
        return;
    }
    shown_.reset();
    // Posted before showNext queues its own call, so the delegate hears of the withdrawal before
    // it is given the next invitation.
    post([this, peer, reason](MultiPeerManagerDelegate& delegate) {
        delegate.didWithdrawInvitation(*this, peer, reason);
    });
    showNext();
}

void MultiPeerManager::didNotStartAdvertising(Advertiser&, const QString& error) {
    log::multipeer().error("Did not start advertising: " +
                           platform::quotedForLog(error, platform::logQuoteLength));
}

// The delegate logs a peer's coming and going, through the traffic's budget: beacons are
// anyone's to send.
void MultiPeerManager::foundPeer(Browser&, const PeerID& peer,
                                 const std::optional<QHash<QString, QString>>& info) {
    queueDiscovery({peer, info, Discovery::Kind::Found});
}

void MultiPeerManager::lostPeer(Browser&, const PeerID& peer) {
    queueDiscovery({peer, std::nullopt, Discovery::Kind::Lost});
}

void MultiPeerManager::peerContestChanged(Browser&, const PeerID& peer, bool contested) {
    queueDiscovery({peer, std::nullopt,
                    contested ? Discovery::Kind::Contested : Discovery::Kind::Uncontested});
}

void MultiPeerManager::queueDiscovery(Discovery discovery) {
    discoveries_.push_back(std::move(discovery));
    // One task delivers everything queued up to the moment it runs, in order of arrival, so a peer
    // found and then lost in the same turn is reported in that order.
    if (discoveries_.size() > 1) return; // the task on its way takes this one too
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QPointer<MultiPeerManager> alive(this);
            // The exchange empties the list before the loop. An event queued by a delegate call is
            // then the first of a new list and starts a task of its own.
            for (const Discovery& discovery : std::exchange(discoveries_, {})) {
                if (!alive) return;
                // Done even without a delegate, since the handlers must still be answered. It can
                // call the delegate, which may destroy this manager, hence the second look at
                // alive below.
                if (discovery.kind == Discovery::Kind::Contested) withdrawContested(discovery.peer);
                if (!alive || !delegate_) continue;
                switch (discovery.kind) {
                case Discovery::Kind::Found:
                    delegate_->foundPeer(*this, discovery.peer, discovery.info);
                    break;
                case Discovery::Kind::Lost:
                    delegate_->lostPeer(*this, discovery.peer);
                    break;
                case Discovery::Kind::Contested:
                case Discovery::Kind::Uncontested:
                    delegate_->peerContestChanged(*this, discovery.peer,
                                                  discovery.kind == Discovery::Kind::Contested);
                    break;
                }
            }
        },
        Qt::QueuedConnection);
}

void MultiPeerManager::withdrawContested(const PeerID& peer) {
    // The waiting invitations of this peer go first, so that showNext at the end cannot bring up
    // another one from it.
    declineWaiting([&](const Invitation& waiting) { return waiting.peer == peer; });
    if (!shown_ || shown_->peer != peer) return;
    Invitation invitation = std::move(*shown_);
    shown_.reset();
    outsideTrafficLog_.write(
        log::multipeer(), LogLevel::Default,
        "Refused invitation from: " + platform::quotedForLog(peer.displayName()) +
            ": two devices claim its identity");
    invitation.answer(false, nullptr);
    // Called directly, since this already runs in a queued task. The delegate thus hears of the
    // withdrawal before the peerContestChanged that follows it in queueDiscovery.
    if (delegate_)
        delegate_->didWithdrawInvitation(*this, peer,
                                         QStringLiteral("Two devices claim its identity"));
    showNext();
}

void MultiPeerManager::didNotStartBrowsing(Browser&, const QString& error) {
    log::multipeer().error("MultiPeerManager did not start browsing for peers with error: " +
                           platform::quotedForLog(error, platform::logQuoteLength));
}

} // namespace peerkit

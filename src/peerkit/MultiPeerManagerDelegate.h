#pragma once

#include "platform/peer/PeerID.h"
#include "platform/peer/Progress.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace peerkit {

class MultiPeerManager;
using DiscoveryInfo = QHash<QString, QString>;

// What a MultiPeerManager reports, each call on the main thread in a task of its own, in the
// order the events happened. Events that come from a peer name it.
class MultiPeerManagerDelegate {
public:
    virtual ~MultiPeerManagerDelegate() = default;

    // Asked, synchronously, each time advertising starts.
    virtual std::optional<DiscoveryInfo> discoveryInfo() = 0;
    virtual void foundPeer(MultiPeerManager& manager, const platform::peer::PeerID& peer,
                           const std::optional<DiscoveryInfo>& info) = 0;
    virtual void lostPeer(MultiPeerManager& manager, const platform::peer::PeerID& peer) = 0;
    // A found peer's identity is claimed from two places (contested), or no longer is: while it
    // is, the peer is neither invited nor let in.
    virtual void peerContestChanged(MultiPeerManager&, const platform::peer::PeerID&, bool) {}
    // The handler accepts (true) or declines; only its first call counts. The next invitation
    // comes after this one was answered or withdrawn.
    virtual void didReceiveInvitationFromPeer(MultiPeerManager& manager,
                                              const platform::peer::PeerID& peer,
                                              std::function<void(bool)> invitationHandler) = 0;
    // The peer's invitation reported above ended unanswered, for the reason given (it expired,
    // the inviter left, advertising stopped); its handler does nothing any more.
    virtual void didWithdrawInvitation(MultiPeerManager&, const platform::peer::PeerID&,
                                       const QString&) {}
    virtual void didConnect(const platform::peer::PeerID& peer) = 0;
    virtual void didDisconnect(const platform::peer::PeerID& peer) = 0;
    // A file sent by sendFile finished, whether it arrived or not.
    virtual void didSendMedia(MultiPeerManager& manager) = 0;
    virtual void didReceiveData(MultiPeerManager& manager, const QByteArray& data,
                                const platform::peer::PeerID& from) = 0;
    // Asked, synchronously, before the first byte of a file a peer announces is written: whether
    // to take it. Files refused here are not reported.
    virtual bool shouldReceiveResource(MultiPeerManager& manager, const QString& name, qint64 size,
                                       const platform::peer::PeerID& from) = 0;
    virtual void didStartReceivingResource(MultiPeerManager& manager, const QString& name,
                                           const platform::peer::PeerID& from,
                                           std::shared_ptr<platform::peer::Progress> progress) = 0;
    // The file is the receiver's now: it moves or deletes it.
    virtual void didFinishReceivingResource(MultiPeerManager& manager, const QString& name,
                                            const platform::peer::PeerID& from,
                                            const QString& path) = 0;
    virtual void didFailReceivingResource(MultiPeerManager& manager, const QString& name,
                                          const platform::peer::PeerID& from,
                                          const QString& reason) = 0;
};

} // namespace peerkit

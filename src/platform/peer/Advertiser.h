#pragma once

#include "platform/peer/Clock.h"
#include "platform/peer/Connection.h"
#include "platform/peer/PeerID.h"

#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUdpSocket>

#include <functional>
#include <memory>
#include <optional>

namespace platform::peer {

class Advertiser;
class Session;

class AdvertiserDelegate {
public:
    virtual ~AdvertiserDelegate() = default;
    // A peer said hello from the address and invited this device. The handler takes the answer
    // and, to accept, the session to join; it does nothing once the inviter gave up or after the
    // first answer.
    virtual void
    didReceiveInvitation(Advertiser& advertiser, const PeerID& peer, const QHostAddress& address,
                         std::function<void(bool accept, Session* session)> handler) = 0;
    // An invitation handed on and not answered ended: it expired, the inviter left or
    // advertising stopped. Its handler does nothing any more.
    virtual void invitationWithdrawn(Advertiser& advertiser, const PeerID& peer,
                                     const QString& reason) = 0;
    virtual void didNotStartAdvertising(Advertiser& advertiser, const QString& error) = 0;
};

// Makes this device findable: listens for sessions and broadcasts a beacon every second while
// advertising, and a goodbye beacon when it stops.
//
// Anyone can open links, so what links may hold is kept in two small budgets, each bounded for
// one remote address apart from the rest. Links that have not invited yet (most have not even
// said hello, and each has 10 s to) take a few places; a newcomer past its address's share
// closes that address's oldest such link, and past the whole budget the oldest of the address
// holding most, so a peer that speaks at once always gets in however many silent links a
// stranger keeps reopening. Invitations waiting for the user take their own places: one past its
// address's share, or from an identity already waiting, is declined; one past the whole budget
// displaces the newest invitation of an address holding more than its own, of those the
// delegate holds least (`holds`), or is declined when every address holds as few.
class Advertiser : public QObject {
    Q_OBJECT
public:
    Advertiser(PeerID local, std::optional<QHash<QString, QString>> discoveryInfo, QString service,
               std::shared_ptr<Clock> clock, QString receiveFolder, ConnectionTimings timings = {});
    ~Advertiser() override;

    void setDelegate(AdvertiserDelegate* delegate) { delegate_ = delegate; }
    void startAdvertisingPeer();
    void stopAdvertisingPeer();
    bool isAdvertising() const { return server_.isListening(); }
    quint16 sessionPort() const { return server_.serverPort(); }

    // How firmly the delegate holds on to a waiting invitation from the address: 0 not at all,
    // 1 displaced only when none held less may go, 2 never displaced (the one before the user).
    std::function<int(const PeerID&, const QHostAddress&)> holds;

private:
    // A link that has not been answered, and the address it came from.
    struct Pending {
        Connection* link;
        QHostAddress address;
    };
    void beacon(bool bye);
    void accept();
    // Closes what the budget of links without an invitation needs closed for one more.
    void makeRoomFor(const QHostAddress& address);
    void invited(Connection* link);
    // Makes room among the waiting invitations for one more from the address; false when none.
    bool makeWaitingRoomFor(const QHostAddress& address);
    void closed(Connection* link);

    PeerID local_;
    std::optional<QHash<QString, QString>> info_;
    QString service_;
    std::shared_ptr<Clock> clock_;
    QString receiveFolder_;
    ConnectionTimings timings_;
    AdvertiserDelegate* delegate_ = nullptr;
    QTcpServer server_;
    QUdpSocket sender_;
    TaskHandle beaconTask_;
    QList<Pending> opening_; // children, oldest first: no invitation yet
    QList<Pending> waiting_; // children: invitations handed on, not answered yet
};

} // namespace platform::peer

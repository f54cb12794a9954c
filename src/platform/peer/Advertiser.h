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
    // A peer said hello and invited this device. The handler takes the answer and, to accept,
    // the session to join; it does nothing once the inviter gave up or after the first answer.
    virtual void
    didReceiveInvitation(Advertiser& advertiser, const PeerID& peer,
                         std::function<void(bool accept, Session* session)> handler) = 0;
    virtual void didNotStartAdvertising(Advertiser& advertiser, const QString& error) = 0;
};

// Makes this device findable: listens for sessions and broadcasts a beacon every second while
// advertising, and a goodbye beacon when it stops.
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

private:
    void beacon(bool bye);
    void accept();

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
    QList<Connection*> pending_; // children: invitations not yet answered
};

} // namespace platform::peer

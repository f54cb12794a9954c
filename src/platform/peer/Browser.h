#pragma once

#include "platform/peer/Clock.h"
#include "platform/peer/PeerID.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <optional>

namespace platform::peer {

class Browser;
class Session;

class BrowserDelegate {
public:
    virtual ~BrowserDelegate() = default;
    virtual void foundPeer(Browser& browser, const PeerID& peer,
                           const std::optional<QHash<QString, QString>>& info) = 0;
    virtual void lostPeer(Browser& browser, const PeerID& peer) = 0;
    virtual void didNotStartBrowsing(Browser& browser, const QString& error) = 0;
};

// Listens for the beacons of one service. A peer is found at its first beacon since browsing
// started and lost after 3.5 seconds without one, or at its goodbye; this device's own beacons
// and those of other services are skipped, and unreadable ones ignored.
class Browser : public QObject {
    Q_OBJECT
public:
    Browser(PeerID local, QString service, std::shared_ptr<Clock> clock);
    ~Browser() override;

    void setDelegate(BrowserDelegate* delegate) { delegate_ = delegate; }
    void startBrowsingForPeers();
    void stopBrowsingForPeers();
    bool isBrowsing() const { return browsing_; }

    // Invites a found peer into the session at the address its beacon came from; nothing for a
    // peer this browser does not know.
    bool invitePeer(const PeerID& peer, Session& session, std::chrono::milliseconds timeout);

private:
    struct Seen {
        PeerID peer;
        QHostAddress address;
        quint16 port = 0;
        std::chrono::milliseconds heard{0};
    };
    void read();
    void sweep();

    PeerID local_;
    QString service_;
    std::shared_ptr<Clock> clock_;
    BrowserDelegate* delegate_ = nullptr;
    QUdpSocket socket_;
    bool browsing_ = false;
    QHash<QUuid, Seen> seen_;
    TaskHandle sweepTask_;
};

} // namespace platform::peer

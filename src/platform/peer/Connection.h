#pragma once

#include "platform/peer/Clock.h"
#include "platform/peer/Frame.h"
#include "platform/peer/PeerID.h"
#include "platform/peer/Progress.h"

#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace platform::peer {

// The timings of a link; tests shorten none of them, they move a virtual clock instead.
struct ConnectionTimings {
    std::chrono::milliseconds helloTimeout{10'000};
    std::chrono::milliseconds pingInterval{5'000};
    std::chrono::milliseconds silenceLimit{15'000};
    // The longest invitation an invited side keeps waiting for its user.
    std::chrono::milliseconds longestInvitation{120'000};
};

// One TCP link to a peer and its frames. Nothing is trusted before the peer's hello, and no data
// or file counts before the invitation was accepted: any other frame first, an oversized or
// undecodable frame, a chunk without its begin or past the announced size, closes the link and
// deletes the partial files. A link that hears nothing for the silence limit is closed too.
//
// Owners learn of events through the callbacks and must not delete the link inside one (use
// deleteLater). onClosed runs once, whatever ended the link.
class Connection : public QObject {
    Q_OBJECT
public:
    enum class Role { Inviter, Invitee };
    enum class State { Opening, AwaitingHello, AwaitingInvite, AwaitingAnswer, Connected, Closed };

    // `socket` is taken over; for an invitee it is the accepted socket.
    Connection(Role role, PeerID local, QString service, std::shared_ptr<Clock> clock,
               QString receiveFolder, QTcpSocket* socket, ConnectionTimings timings = {});
    ~Connection() override;

    // Inviter: opens the link and invites the peer, which must answer within the timeout as the
    // identity the beacon named.
    void invite(const PeerID& expected, const QHostAddress& address, quint16 port,
                std::chrono::milliseconds timeout);
    // Invitee: starts waiting for the peer's hello.
    void start();
    // Invitee: the user's answer to the invitation; only while it waits for one.
    void answer(bool accept);

    Role role() const { return role_; }
    State state() const { return state_; }
    // The peer, once it said hello (for an inviter: the identity it invited).
    const std::optional<PeerID>& remote() const { return remote_; }

    void sendData(const QByteArray& data);
    // Sends the file under the name after the files queued before it; the completion runs on a
    // later turn of the event loop, with an error text when the file did not arrive whole.
    std::shared_ptr<Progress> sendResource(const QString& path, const QString& name,
                                           std::function<void(std::optional<QString>)> completion);
    void close(const QString& reason, bool sayBye = true);
    QString closeReason() const { return closeReason_; }

    std::function<void()> onInvitation;
    std::function<void()> onConnected;
    std::function<void()> onClosed;
    std::function<void(const QByteArray&)> onData;
    std::function<void(const QString& name, std::shared_ptr<Progress>)> onResourceStarted;
    // The received file's path, or nothing and the reason.
    std::function<void(const QString& name, const std::optional<QString>& path,
                       const QString& error)>
        onResourceFinished;

private:
    struct Incoming {
        QString name;
        qint64 size = 0;
        qint64 received = 0;
        std::unique_ptr<QFile> file;
        std::shared_ptr<Progress> progress;
    };
    struct Outgoing {
        qint64 id = 0;
        QString name;
        std::unique_ptr<QFile> file;
        qint64 size = 0;
        qint64 sent = 0;
        bool begun = false;
        bool ended = false;
        std::shared_ptr<Progress> progress;
        std::function<void(std::optional<QString>)> completion;
    };

    void socketConnected();
    void readFrames();
    void handle(const Frame& frame);
    void handleResource(const Frame& frame);
    void write(const Frame& frame);
    void pumpResources();
    void finishOutgoing(Outgoing& outgoing, const std::optional<QString>& error);
    void becomeConnected();
    void tick();
    void fault(const QString& reason) { close(reason); }

    Role role_;
    PeerID local_;
    QString service_;
    std::shared_ptr<Clock> clock_;
    QString receiveFolder_;
    QTcpSocket* socket_;
    ConnectionTimings timings_;
    State state_ = State::Opening;
    std::optional<PeerID> remote_;
    std::chrono::milliseconds invitationTimeout_{0};
    FrameReader reader_;
    std::chrono::milliseconds lastHeard_{0};
    TaskHandle deadline_; // hello, invitation or answer
    TaskHandle ticker_;   // ping and silence
    std::map<qint64, Incoming> incoming_;
    std::deque<Outgoing> outgoing_;
    qint64 nextResourceID_ = 1;
    QString closeReason_;
};

} // namespace platform::peer

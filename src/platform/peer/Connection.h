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
#include <set>

namespace platform::peer {

class FrameTurns;

// The timings of a link; tests shorten none of them, they move a virtual clock instead.
struct ConnectionTimings {
    std::chrono::milliseconds helloTimeout{10'000};
    std::chrono::milliseconds pingInterval{5'000};
    std::chrono::milliseconds silenceLimit{15'000};
    // The longest invitation an invited side keeps waiting for its user.
    std::chrono::milliseconds longestInvitation{120'000};
    // How long a peer may leave its send queue full before the link is closed.
    std::chrono::milliseconds fullQueueLimit{30'000};
};

// What one peer may cost this device. The send queue is what waits in the socket for the peer
// to read: past it no more of the peer's frames are read (so none is answered), and a queue that
// stays full for the limit closes the link. Until the link is connected both the queue and what
// is read ahead are a few tens of kibibytes. Files are received one at a time, only when the
// owner asked for them, only when they fit on the disk with a margin, and within a total time
// that grows with their size; files are sent one at a time, each opened only when its turn
// comes, and only so many wait.
inline constexpr qint64 maximumQueuedBytes = 2 * 1024 * 1024;
inline constexpr std::size_t maximumQueuedFiles = 8;
inline constexpr std::chrono::milliseconds fileTimeBase{60'000};
inline constexpr qint64 slowestFileBytesPerSecond = 64 * 1024;

// One TCP link to a peer and its frames. Nothing is trusted before the peer's hello, and no data
// or file counts before the invitation was accepted: any other frame first, an oversized or
// undecodable frame (before the link is connected, any over maximumOpeningFrameSize, refused
// from its length alone), a second file before the first was answered, a chunk without its
// begin or past the announced size, closes the link and deletes the partial files. A link that
// hears nothing for the silence limit is closed too, with a bye; bytes that arrived and wait to
// be read count as heard. At most a few dozen frames (and about a mebibyte of them) are handled
// per turn of the event loop, all links together, each link in turn.
//
// A file the owner does not take (acceptResource), one that does not fit on the disk and one
// that overruns its total time are refused: no byte of it is kept, its later chunks are skipped
// and its end is answered with an abort. Only the last two are reported as failed files.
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
    // The peer's address: the one invited, or the one the link came from.
    const QHostAddress& address() const { return address_; }

    void sendData(const QByteArray& data);
    // Sends the file under the name after the files queued before it; the completion runs on a
    // later turn of the event loop, with an error text when the file did not arrive whole.
    std::shared_ptr<Progress> sendResource(const QString& path, const QString& name,
                                           std::function<void(std::optional<QString>)> completion);
    void close(const QString& reason, bool sayBye = true);
    QString closeReason() const { return closeReason_; }

    // Asked before a file's first byte is written: whether the peer may send this file. Without
    // it no file is taken.
    std::function<bool(const QString& name, qint64 size)> acceptResource;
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
        TaskHandle deadline;
    };
    struct Outgoing {
        qint64 id = 0;
        QString name;
        QString path;
        std::unique_ptr<QFile> file; // open only while the file is being sent
        qint64 size = 0;
        qint64 sent = 0;
        bool begun = false;
        bool ended = false;
        std::shared_ptr<Progress> progress;
        std::function<void(std::optional<QString>)> completion;
    };

    friend class FrameTurns;

    void socketConnected();
    // Handles the next whole frame, if there is one: its size on the wire, 0 when none was handled.
    qsizetype readFrame();
    void handle(const Frame& frame);
    void handleResource(const Frame& frame);
    void beginIncoming(const Frame& frame);
    // Ends a file being received that will not be kept: its bytes go, its rest is skipped.
    void failIncoming(qint64 id, const QString& reason);
    void write(const Frame& frame);
    qint64 queueLimit() const;
    bool queueFull() const;
    void socketWritten();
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
    QHostAddress address_;
    std::chrono::milliseconds invitationTimeout_{0};
    FrameReader reader_;
    bool waitingTurn_ = false; // its frames wait for a turn of the loop
    std::chrono::milliseconds lastHeard_{0};
    TaskHandle deadline_; // hello, invitation or answer
    TaskHandle ticker_;   // ping and silence
    std::map<qint64, Incoming> incoming_;
    std::set<qint64> refused_; // files whose rest is skipped until their end
    bool readingPaused_ = false;
    TaskHandle fullQueue_;
    std::deque<Outgoing> outgoing_;
    qint64 nextResourceID_ = 1;
    QString closeReason_;
};

} // namespace platform::peer

#include "platform/peer/Connection.h"

#include "platform/peer/FreeSpace.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

#include <sys/ioctl.h>

namespace platform::peer {

namespace {

// How much a link lets pile up in its socket before it reads more of a file.
constexpr qint64 sendWindow = 512 * 1024;
// What the socket may read ahead of the frames handled; past it the peer has to wait. Until the
// user let the peer in, a link reads ahead and queues far less: links nobody accepted cost little
// however many there are and whatever they send.
constexpr qint64 readAhead = 2 * maximumFrameSize;
constexpr qint64 openingReadAhead = 2 * maximumOpeningFrameSize;
constexpr qint64 openingQueuedBytes = 64 * 1024;
// Frames handled in one turn of the event loop, every link together: the rest wait for the
// next, so bursts of requests from any number of peers leave the window and the timers their
// turns.
constexpr int framesPerTurn = 32;
// And at most this many of their bytes (a frame that crosses it still completes the turn), so
// that a few frames of a mebibyte each cost the turn no more than a handful of copies.
constexpr qsizetype bytesPerTurn = maximumFrameSize;

// Bytes the system holds for the socket that Qt has not read yet.
qint64 unreadBySocket(const QTcpSocket& socket) {
    int count = 0;
    if (::ioctl(int(socket.socketDescriptor()), FIONREAD, &count) != 0) return 0;
    return count;
}

std::chrono::milliseconds totalTimeFor(qint64 size) {
    return fileTimeBase + std::chrono::milliseconds(size * 1000 / slowestFileBytesPerSecond);
}

} // namespace

// The links that have frames to read take turns, one frame each, until the turn's budget is
// spent; those left over go first on the next turn. A timer, not a queued call, brings that
// turn: Qt's loop lets timers wait while queued calls are ready.
class FrameTurns {
public:
    static void wait(Connection* link) {
        if (link->waitingTurn_) return;
        link->waitingTurn_ = true;
        waiting().push_back(link);
        if (!timer()->isActive()) timer()->start(0);
    }

private:
    static std::deque<QPointer<Connection>>& waiting() {
        static std::deque<QPointer<Connection>> links;
        return links;
    }

    // Kept by the application, so that it goes with it.
    static QTimer* timer() {
        static QPointer<QTimer> timer;
        if (!timer) {
            timer = new QTimer(QCoreApplication::instance());
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, &FrameTurns::run);
        }
        return timer;
    }

    static void run() {
        std::deque<QPointer<Connection>>& links = waiting();
        qsizetype bytes = 0;
        for (int handled = 0; handled < framesPerTurn && bytes < bytesPerTurn && !links.empty();) {
            QPointer<Connection> link = links.front();
            links.pop_front();
            if (!link) continue;
            if (const qsizetype frame = link->readFrame(); frame > 0) {
                ++handled;
                bytes += frame;
                // A callback may have closed the link; its owner deletes it later.
                if (link) links.push_back(link);
            } else if (link) {
                link->waitingTurn_ = false;
            }
        }
        if (!links.empty()) timer()->start(0);
    }
};

Connection::Connection(Role role, PeerID local, QString service, std::shared_ptr<Clock> clock,
                       QString receiveFolder, QTcpSocket* socket, ConnectionTimings timings)
    : role_(role)
    , local_(std::move(local))
    , service_(std::move(service))
    , clock_(std::move(clock))
    , receiveFolder_(std::move(receiveFolder))
    , socket_(socket)
    , timings_(timings) {
    socket_->setParent(this);
    socket_->setReadBufferSize(openingReadAhead);
    reader_.setLimit(maximumOpeningFrameSize);
    connect(socket_, &QTcpSocket::connected, this, &Connection::socketConnected);
    connect(socket_, &QTcpSocket::readyRead, this, [this] { FrameTurns::wait(this); });
    connect(socket_, &QTcpSocket::bytesWritten, this, &Connection::socketWritten);
    connect(socket_, &QTcpSocket::disconnected, this,
            [this] { close(QStringLiteral("The peer closed the connection"), false); });
    connect(socket_, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError) { close(socket_->errorString(), false); });
}

Connection::~Connection() {
    // The owner is going too: only the senders of files still hear of the end.
    onClosed = nullptr;
    onResourceFinished = nullptr;
    close(QStringLiteral("Connection released"), true);
}

void Connection::invite(const PeerID& expected, const QHostAddress& address, quint16 port,
                        std::chrono::milliseconds timeout) {
    remote_ = expected;
    address_ = address;
    invitationTimeout_ = timeout;
    state_ = State::Opening;
    deadline_ =
        clock_->schedule(timeout, [this] { close(QStringLiteral("The invitation expired")); });
    socket_->connectToHost(address, port);
}

void Connection::start() {
    // Small frames (a request, an answer, the end of a file) must not wait for the peer's
    // delayed acknowledgement.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    address_ = socket_->peerAddress();
    state_ = State::AwaitingHello;
    lastHeard_ = clock_->uptime();
    deadline_ = clock_->schedule(timings_.helloTimeout,
                                 [this] { close(QStringLiteral("No hello in time")); });
    ticker_ = clock_->schedule(timings_.pingInterval, [this] { tick(); });
    if (socket_->bytesAvailable() > 0) FrameTurns::wait(this);
}

void Connection::answer(bool accept) {
    if (state_ != State::AwaitingAnswer || role_ != Role::Invitee) return;
    Frame reply = Frame::of(Frame::Type::InviteReply);
    reply.accept = accept;
    write(reply);
    if (accept)
        becomeConnected();
    else
        close(QStringLiteral("The invitation was declined"), false);
}

void Connection::socketConnected() {
    if (role_ != Role::Inviter || state_ != State::Opening) return;
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    state_ = State::AwaitingHello;
    lastHeard_ = clock_->uptime();
    Frame hello = Frame::of(Frame::Type::Hello);
    hello.service = service_;
    hello.instance = local_.instance();
    hello.name = local_.displayName();
    write(hello);
    Frame invitation = Frame::of(Frame::Type::Invite);
    invitation.timeoutMs = invitationTimeout_.count();
    write(invitation);
    ticker_ = clock_->schedule(timings_.pingInterval, [this] { tick(); });
}

qsizetype Connection::readFrame() {
    if (state_ == State::Closed || state_ == State::Opening || readingPaused_) return 0;
    if (queueFull()) {
        // The peer does not read what it asked for: nothing more of it is read (or answered)
        // until it does, and the link ends if it never does.
        readingPaused_ = true;
        fullQueue_ = clock_->schedule(timings_.fullQueueLimit, [this] {
            close(QStringLiteral("The peer does not read"), false);
        });
        return 0;
    }
    // What was read ahead stays within its bound; the socket keeps the rest.
    const qint64 ahead = state_ == State::Connected ? readAhead : openingReadAhead;
    if (reader_.buffered() < ahead && socket_->bytesAvailable() > 0)
        reader_.append(
            socket_->read(std::min(socket_->bytesAvailable(), ahead - reader_.buffered())));
    QByteArray payload;
    const FrameReader::Status status = reader_.next(payload);
    if (status == FrameReader::Status::NeedMore) return 0;
    if (status == FrameReader::Status::TooLarge) {
        fault(QStringLiteral("Frame too large"));
        return 0;
    }
    const std::optional<Frame> frame = Frame::decode(payload);
    if (!frame) {
        fault(QStringLiteral("Undecodable frame"));
        return 0;
    }
    lastHeard_ = clock_->uptime();
    handle(*frame);
    return 4 + payload.size();
}

void Connection::handle(const Frame& frame) {
    using Type = Frame::Type;
    // Frames every open link takes once the peer said who it is.
    if (state_ != State::AwaitingHello) {
        switch (frame.type) {
        case Type::Ping:
            write(Frame::of(Type::Pong));
            return;
        case Type::Pong:
            return;
        case Type::Bye:
            return close(QStringLiteral("The peer said goodbye"), false);
        default:
            break;
        }
    }
    switch (state_) {
    case State::AwaitingHello: {
        if (frame.type != Type::Hello) return fault(QStringLiteral("No hello first"));
        if (frame.service != service_) return fault(QStringLiteral("Another service"));
        if (role_ == Role::Inviter) {
            // The peer must be the one the beacon named.
            if (!remote_ || frame.instance != remote_->instance())
                return fault(QStringLiteral("Another peer answered"));
            remote_ = PeerID(frame.instance, frame.name);
            state_ = State::AwaitingAnswer;
            return;
        }
        remote_ = PeerID(frame.instance, frame.name);
        Frame hello = Frame::of(Type::Hello);
        hello.service = service_;
        hello.instance = local_.instance();
        hello.name = local_.displayName();
        write(hello);
        state_ = State::AwaitingInvite;
        return;
    }
    case State::AwaitingInvite: {
        if (frame.type != Type::Invite) return fault(QStringLiteral("No invitation"));
        const auto wait =
            std::min(std::chrono::milliseconds(frame.timeoutMs), timings_.longestInvitation);
        state_ = State::AwaitingAnswer;
        deadline_ =
            clock_->schedule(wait, [this] { close(QStringLiteral("The invitation expired")); });
        if (onInvitation) onInvitation();
        return;
    }
    case State::AwaitingAnswer:
        if (role_ != Role::Inviter || frame.type != Type::InviteReply)
            return fault(QStringLiteral("Frame before the invitation was answered"));
        if (!frame.accept) return close(QStringLiteral("The invitation was declined"), false);
        becomeConnected();
        return;
    case State::Connected:
        switch (frame.type) {
        case Type::Data:
            if (onData) onData(frame.bytes);
            return;
        case Type::ResourceBegin:
        case Type::ResourceChunk:
        case Type::ResourceEnd:
        case Type::ResourceDone:
        case Type::ResourceAbort:
            return handleResource(frame);
        default:
            return fault(QStringLiteral("Unexpected frame"));
        }
    case State::Opening:
    case State::Closed:
        return;
    }
}

void Connection::beginIncoming(const Frame& frame) {
    // A peer sends its files one after the other, each once the last one was answered.
    if (!incoming_.empty() || !refused_.empty()) return fault(QStringLiteral("Unexpected file"));
    if (!acceptResource || !acceptResource(frame.name, frame.size)) {
        refused_.insert(frame.id);
        return;
    }
    const auto refuse = [&](const QString& reason) {
        refused_.insert(frame.id);
        if (onResourceFinished) onResourceFinished(frame.name, std::nullopt, reason);
    };
    if (!hasRoomFor(receiveFolder_, frame.size))
        return refuse(QStringLiteral("Not enough free disk space for the file"));
    Incoming entry;
    entry.name = frame.name;
    entry.size = frame.size;
    entry.file = std::make_unique<QFile>(receiveFolder_ + u'/' +
                                         QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                         QStringLiteral(".part"));
    if (!entry.file->open(QIODevice::WriteOnly | QIODevice::NewOnly,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return refuse(entry.file->errorString());
    entry.progress = std::make_shared<Progress>(frame.size);
    // A trickle keeps a stall watchdog quiet; the total time does not stretch.
    entry.deadline = clock_->schedule(totalTimeFor(frame.size), [this, id = frame.id] {
        failIncoming(id, QStringLiteral("The file took too long to arrive"));
    });
    const auto progress = entry.progress;
    incoming_.emplace(frame.id, std::move(entry));
    if (onResourceStarted) onResourceStarted(frame.name, progress);
}

void Connection::failIncoming(qint64 id, const QString& reason) {
    const auto found = incoming_.find(id);
    if (found == incoming_.end()) return;
    found->second.file->remove();
    found->second.progress->cancel();
    const QString name = found->second.name;
    incoming_.erase(found);
    refused_.insert(id);
    if (onResourceFinished) onResourceFinished(name, std::nullopt, reason);
}

void Connection::handleResource(const Frame& frame) {
    using Type = Frame::Type;
    switch (frame.type) {
    case Type::ResourceBegin:
        return beginIncoming(frame);
    case Type::ResourceChunk:
    case Type::ResourceEnd: {
        if (refused_.count(frame.id)) {
            if (frame.type == Type::ResourceChunk) return;
            refused_.erase(frame.id);
            Frame abort = Frame::of(Type::ResourceAbort);
            abort.id = frame.id;
            abort.reason = QStringLiteral("The file was not taken");
            return write(abort);
        }
        const auto found = incoming_.find(frame.id);
        if (found == incoming_.end()) return fault(QStringLiteral("File data without a beginning"));
        Incoming& entry = found->second;
        if (frame.type == Type::ResourceChunk) {
            if (entry.received + frame.bytes.size() > entry.size)
                return fault(QStringLiteral("File data past its size"));
            if (entry.file->write(frame.bytes) != frame.bytes.size())
                return failIncoming(frame.id, entry.file->errorString());
            entry.received += frame.bytes.size();
            entry.progress->setCompletedUnitCount(entry.received);
            return;
        }
        if (entry.received != entry.size) return fault(QStringLiteral("File ended short"));
        const bool flushed = entry.file->flush();
        entry.file->close();
        const QString name = entry.name;
        const QString path = entry.file->fileName();
        incoming_.erase(found);
        Frame done = Frame::of(Type::ResourceDone);
        done.id = frame.id;
        if (!flushed) {
            QFile::remove(path);
            done.type = Type::ResourceAbort;
            done.reason = QStringLiteral("The file could not be written");
            write(done);
            if (onResourceFinished) onResourceFinished(name, std::nullopt, done.reason);
            return;
        }
        write(done);
        if (onResourceFinished) onResourceFinished(name, path, QString());
        return;
    }
    case Type::ResourceDone:
    case Type::ResourceAbort: {
        // About a file this side sends, or the sender giving one up.
        if (!outgoing_.empty() && outgoing_.front().id == frame.id && outgoing_.front().ended) {
            Outgoing outgoing = std::move(outgoing_.front());
            outgoing_.pop_front();
            finishOutgoing(outgoing, frame.type == Type::ResourceDone
                                         ? std::nullopt
                                         : std::optional<QString>(frame.reason));
            pumpResources();
            return;
        }
        if (frame.type == Type::ResourceAbort) {
            if (refused_.erase(frame.id)) return;
            failIncoming(frame.id, frame.reason.isEmpty() ? QStringLiteral("The sender gave up")
                                                          : frame.reason);
            // The sender said its last word about this file.
            refused_.erase(frame.id);
            return;
        }
        return fault(QStringLiteral("Unexpected file answer"));
    }
    default:
        return;
    }
}

void Connection::write(const Frame& frame) {
    if (state_ == State::Closed || !socket_) return;
    socket_->write(frame.encoded());
}

bool Connection::queueFull() const {
    return socket_ && socket_->bytesToWrite() >= queueLimit();
}

qint64 Connection::queueLimit() const {
    return state_ == State::Connected ? maximumQueuedBytes : openingQueuedBytes;
}

void Connection::socketWritten() {
    if (readingPaused_ && socket_->bytesToWrite() < queueLimit() / 2) {
        readingPaused_ = false;
        fullQueue_.cancel();
        lastHeard_ = clock_->uptime();
        FrameTurns::wait(this);
    }
    pumpResources();
}

void Connection::sendData(const QByteArray& data) {
    if (state_ != State::Connected) return;
    Frame frame = Frame::of(Frame::Type::Data);
    frame.bytes = data;
    write(frame);
}

std::shared_ptr<Progress>
Connection::sendResource(const QString& path, const QString& name,
                         std::function<void(std::optional<QString>)> completion) {
    Outgoing outgoing;
    outgoing.id = nextResourceID_++;
    outgoing.name = name;
    outgoing.path = path;
    outgoing.completion = std::move(completion);
    outgoing.progress = std::make_shared<Progress>();
    const auto progress = outgoing.progress;
    std::optional<QString> error;
    if (state_ != State::Connected)
        error = QStringLiteral("Not connected");
    else if (name.isEmpty() || name.size() > maximumNameLength)
        error = QStringLiteral("Unusable file name");
    else if (outgoing_.size() >= maximumQueuedFiles)
        error = QStringLiteral("Too many files wait for the peer");
    if (error) {
        finishOutgoing(outgoing, error);
        return progress;
    }
    outgoing_.push_back(std::move(outgoing));
    pumpResources();
    return progress;
}

void Connection::pumpResources() {
    if (state_ != State::Connected) return;
    while (!outgoing_.empty() && socket_->bytesToWrite() < sendWindow) {
        Outgoing& front = outgoing_.front();
        if (front.ended) return;
        if (!front.begun) {
            // Opened only now, so a peer's queue of requests holds no open file.
            front.file = std::make_unique<QFile>(front.path);
            if (!front.file->open(QIODevice::ReadOnly)) {
                Outgoing failed = std::move(front);
                outgoing_.pop_front();
                finishOutgoing(failed, failed.file->errorString());
                continue;
            }
            front.size = front.file->size();
            front.progress->setTotalUnitCount(front.size);
            front.begun = true;
            Frame begin = Frame::of(Frame::Type::ResourceBegin);
            begin.id = front.id;
            begin.name = front.name;
            begin.size = front.size;
            write(begin);
        }
        if (front.sent < front.size) {
            const QByteArray chunk =
                front.file->read(std::min<qint64>(maximumChunkSize, front.size - front.sent));
            if (chunk.isEmpty()) {
                Frame abort = Frame::of(Frame::Type::ResourceAbort);
                abort.id = front.id;
                abort.reason = QStringLiteral("The file could not be read");
                write(abort);
                Outgoing failed = std::move(front);
                outgoing_.pop_front();
                finishOutgoing(failed, abort.reason);
                continue;
            }
            Frame frame = Frame::of(Frame::Type::ResourceChunk);
            frame.id = front.id;
            frame.bytes = chunk;
            write(frame);
            front.sent += chunk.size();
            front.progress->setCompletedUnitCount(front.sent);
            continue;
        }
        Frame end = Frame::of(Frame::Type::ResourceEnd);
        end.id = front.id;
        write(end);
        front.ended = true;
        front.file.reset();
    }
}

void Connection::finishOutgoing(Outgoing& outgoing, const std::optional<QString>& error) {
    if (error) outgoing.progress->cancel();
    auto completion = std::move(outgoing.completion);
    if (!completion) return;
    // Always on a later turn, as the caller of a send expects.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [completion = std::move(completion), error] { completion(error); }, Qt::QueuedConnection);
}

void Connection::becomeConnected() {
    state_ = State::Connected;
    reader_.setLimit(maximumFrameSize);
    socket_->setReadBufferSize(readAhead);
    deadline_.cancel();
    if (onConnected) onConnected();
}

void Connection::tick() {
    if (state_ == State::Closed) return;
    // A peer left unread while its queue is full is timed by that limit instead.
    if (!readingPaused_) {
        // What arrived and waits to be read was heard too, however long this side was busy.
        if (waitingTurn_ || socket_->bytesAvailable() > 0 || unreadBySocket(*socket_) > 0)
            lastHeard_ = clock_->uptime();
        if (clock_->uptime() - lastHeard_ >= timings_.silenceLimit)
            return close(QStringLiteral("The peer fell silent"));
        write(Frame::of(Frame::Type::Ping));
    }
    ticker_ = clock_->schedule(timings_.pingInterval, [this] { tick(); });
}

void Connection::close(const QString& reason, bool sayBye) {
    if (state_ == State::Closed) return;
    const bool wasOpen = state_ != State::Opening;
    if (sayBye && wasOpen) write(Frame::of(Frame::Type::Bye));
    state_ = State::Closed;
    closeReason_ = reason;
    deadline_.cancel();
    ticker_.cancel();
    fullQueue_.cancel();
    refused_.clear();
    // Partial files go; the owner hears of each.
    std::map<qint64, Incoming> incoming = std::move(incoming_);
    incoming_.clear();
    std::deque<Outgoing> outgoing = std::move(outgoing_);
    outgoing_.clear();
    // The socket outlives the link long enough to deliver the last frames (a refusal, a bye).
    QTcpSocket* socket = std::exchange(socket_, nullptr);
    socket->disconnect(this);
    // Kept by the application, so that one still lingering at exit is let go with it.
    socket->setParent(QCoreApplication::instance());
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
    } else {
        // A child of the socket, so that it goes with it: a timer of its own would live its full
        // wait however soon the socket went, and links closed by the thousand would pile up.
        auto* linger = new QTimer(socket);
        linger->setSingleShot(true);
        connect(linger, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        linger->start(5000);
    }
    for (auto& [id, entry] : incoming) {
        entry.file->remove();
        entry.progress->cancel();
        if (onResourceFinished) onResourceFinished(entry.name, std::nullopt, reason);
    }
    for (Outgoing& entry : outgoing)
        finishOutgoing(entry, reason);
    if (onClosed) onClosed();
}

} // namespace platform::peer

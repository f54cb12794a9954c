#include "app/shell/SingleInstance.h"

#include "basekit/Loggers.h"
#include "common/URLScheme.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace app {

namespace {

constexpr int headerLength = 4;
// How long a launch that took the lock gives a socket that still answers (an instance that lost
// its lock file), and how long the first instance keeps a connection that has not finished its
// frame.
constexpr int answerTimeoutMs = 5000;
constexpr int frameTimeoutMs = 10000;
const char acknowledgement = '\x06';

const platform::Logger& logger() {
    return basekit::log::startup();
}

} // namespace

SingleInstance::SingleInstance(QObject* parent, std::chrono::milliseconds patience)
    : QObject(parent)
    , patience_(patience) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return {};
    QString name = qEnvironmentVariable("LUMETRA_INSTANCE_NAME");
    // A name, never a path: the socket stays in the user's runtime folder.
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        name = QStringLiteral("lumetra");
    return folder + u'/' + name;
}

SingleInstance::Role SingleInstance::start(const QStringList& arguments) {
    const QList<QUrl> links = acceptedLinks(arguments);
    const Frames frames = framesOf(links);
    size_t sent = 0;
    const auto unsent = [&] {
        QList<QUrl> rest;
        for (size_t at = sent; at < frames.size(); ++at)
            rest << frames[at].first;
        return rest;
    };

    const QString path = socketPath();
    if (path.isEmpty()) {
        logger().error("Single instance: no runtime folder");
        return Role::Alone;
    }
    lock_ = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // The first instance holds its lock for hours; only a dead owner makes it stale.
    lock_->setStaleLockTime(0);
    const QDeadlineTimer deadline(patience_);
    for (;;) {
        if (lock_->tryLock(0)) {
            // No other first instance runs. A socket still answering belongs to one that lost its
            // lock file; hand the links to it rather than start a second.
            if (forward(frames, sent, QDeadlineTimer(answerTimeoutMs)) == Handover::Taken) {
                lock_->unlock();
                return Role::Forwarded;
            }
            if (!listen()) {
                lock_->unlock();
                return Role::Alone;
            }
            if (const QList<QUrl> rest = unsent(); !rest.isEmpty()) pending_ << rest;
            return Role::First;
        }
        if (lock_->error() != QLockFile::LockFailedError) {
            logger().error("Single instance: cannot lock " +
                           platform::quotedForLog(lock_->fileName(), platform::logQuoteLength));
            return Role::Alone;
        }
        // The owner may still be starting (it listens soon after taking the lock), busy or
        // stopped: it is waited for, never run beside.
        const Handover handover = forward(frames, sent, deadline);
        if (handover == Handover::Taken) return Role::Forwarded;
        if (handover == Handover::Unanswered || deadline.hasExpired()) {
            logger().error(
                platform::LogMessage(
                    "Single instance: the running instance did not take the links within ") +
                patience_.count() / 1000.0 + " seconds");
            return Role::Unanswered;
        }
        QThread::msleep(50);
    }
}

SingleInstance::Frames SingleInstance::framesOf(const QList<QUrl>& links) {
    Frames frames(1);
    for (const QUrl& link : links) {
        // The link as a JSON text, quotes and escapes included.
        const QByteArray alone = QJsonDocument(QJsonArray{link.toString(QUrl::FullyEncoded)})
                                     .toJson(QJsonDocument::Compact);
        const QByteArray text = alone.mid(1, alone.size() - 2);
        if (alone.size() > maximumFrameLength) {
            logger().error(platform::LogMessage("Ignoring a link of ") + text.size() + " bytes");
            continue;
        }
        auto* frame = &frames.back();
        const qint64 comma = frame->first.isEmpty() ? 0 : 1;
        if (frame->first.size() == maximumLinkCount ||
            frame->second.size() + comma + text.size() + 2 > maximumFrameLength) {
            frame = &frames.emplace_back();
        }
        if (!frame->first.isEmpty()) frame->second += ',';
        frame->first << link;
        frame->second += text;
    }
    for (auto& [frameLinks, payload] : frames) {
        payload = '[' + payload + ']';
        QByteArray header(headerLength, Qt::Uninitialized);
        qToBigEndian(quint32(payload.size()), header.data());
        payload.prepend(header);
    }
    return frames;
}

SingleInstance::Handover SingleInstance::forward(const Frames& frames, size_t& sent,
                                                 const QDeadlineTimer& deadline) const {
    for (; sent < frames.size(); ++sent) {
        const std::optional<bool> taken = send(frames[sent].second, deadline);
        if (!taken) return Handover::NobodyListens;
        if (!*taken) return Handover::Unanswered;
    }
    return Handover::Taken;
}

std::optional<bool> SingleInstance::send(const QByteArray& frame,
                                         const QDeadlineTimer& deadline) const {
    const auto remaining = [&deadline] {
        return int(std::max<qint64>(deadline.remainingTime(), 0));
    };
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (!socket.waitForConnected(remaining())) return std::nullopt;
        socket.write(frame);
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(remaining())) {
        }
        while (socket.bytesAvailable() == 0 && socket.state() == QLocalSocket::ConnectedState &&
               !deadline.hasExpired())
            socket.waitForReadyRead(remaining());
        char answer = 0;
        if (socket.getChar(&answer) && answer == acknowledgement) return true;
        if (deadline.hasExpired()) return false;
        // Hung up without taking the frame (it serves as many launches as it may): again.
        QThread::msleep(100);
    }
}

void SingleInstance::setReady() {
    ready_ = true;
    const QList<QList<QUrl>> queued = std::exchange(pending_, {});
    for (const QList<QUrl>& links : queued)
        emit linksReceived(links);
}

void SingleInstance::withdraw() {
    // Closing removes the socket file; connections not yet read are hung up on.
    delete std::exchange(server_, nullptr);
    pending_.clear();
    if (lock_) lock_->unlock();
}

QList<QUrl> SingleInstance::acceptedLinks(const QStringList& texts) {
    QList<QUrl> links;
    for (const QString& text : texts) {
        const QUrl url(text);
        if (url.isValid() && url.scheme().compare(common::urlScheme(), Qt::CaseInsensitive) == 0)
            links << url;
        else
            logger().error("Ignoring an argument that is not a link of ours: " +
                           platform::quotedForLog(text.left(200), platform::logQuoteLength));
    }
    return links;
}

bool SingleInstance::listen() {
    const QString path = socketPath();
    auto server = std::make_unique<QLocalServer>(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file here was left by an instance that died.
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        logger().error("Single instance: cannot listen on " +
                       platform::quotedForLog(path, platform::logQuoteLength) + ": " +
                       platform::quotedForLog(server->errorString(), platform::logQuoteLength));
        return false;
    }
    server_ = server.release();
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection())
            accept(socket);
    });
    return true;
}

void SingleInstance::accept(QLocalSocket* socket) {
    if (connections_ == maximumConnections) {
        // The launch tries again in a moment; what the open connections hold stays bounded.
        logger().error("Single instance: too many launches at once");
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++connections_;
    connect(socket, &QObject::destroyed, this, [this] { --connections_; });
    // The frame's largest size is all that is ever buffered for a connection.
    socket->setReadBufferSize(headerLength + maximumFrameLength);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrame(socket); });
    // The socket's own child, so that it goes with the socket rather than outliving it.
    auto* giveUp = new QTimer(socket);
    giveUp->setSingleShot(true);
    connect(giveUp, &QTimer::timeout, socket, [socket] { socket->abort(); });
    giveUp->start(frameTimeoutMs);
    readFrame(socket);
}

void SingleInstance::readFrame(QLocalSocket* socket) {
    if (socket->bytesAvailable() < headerLength) return;
    const quint32 length = qFromBigEndian<quint32>(socket->peek(headerLength).constData());
    if (length > maximumFrameLength) {
        logger().error(platform::LogMessage("Single instance: dropped a frame of ") + length +
                       " bytes");
        disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < headerLength + qint64(length)) return;
    socket->skip(headerLength);
    const QByteArray payload = socket->read(length);
    // One frame a connection: whatever follows is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    receive(payload, socket);
}

void SingleInstance::receive(const QByteArray& payload, QLocalSocket* socket) {
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    const QJsonArray array = document.array();
    const bool allTexts =
        std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isString(); });
    if (!document.isArray() || !allTexts) {
        logger().error("Single instance: dropped a frame that is not a list of links");
        socket->abort();
        return;
    }
    if (array.size() > maximumLinkCount) {
        logger().error(platform::LogMessage("Single instance: dropped a frame of ") + array.size() +
                       " links");
        socket->abort();
        return;
    }
    socket->putChar(acknowledgement);
    socket->disconnectFromServer();

    if (array.isEmpty()) {
        emit reopenRequested();
        return;
    }
    QStringList texts;
    for (const QJsonValue& value : array)
        texts << value.toString();
    const QList<QUrl> links = acceptedLinks(texts);
    if (!links.isEmpty()) deliver(links);
}

void SingleInstance::deliver(const QList<QUrl>& links) {
    if (ready_)
        emit linksReceived(links);
    else
        pending_ << links;
}

} // namespace app

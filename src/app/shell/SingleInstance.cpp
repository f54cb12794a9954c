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
// How long a later launch waits for the first to listen and to answer, and how long the first
// keeps a connection that has not finished its frame.
constexpr int answerTimeoutMs = 5000;
constexpr int frameTimeoutMs = 10000;
const char acknowledgement = '\x06';

const platform::Logger& logger() {
    return basekit::log::startup();
}

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent) {}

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
    QStringList texts;
    for (const QUrl& link : links)
        texts << link.toString(QUrl::FullyEncoded);

    const QString path = socketPath();
    if (path.isEmpty()) {
        logger().error(QStringLiteral("Single instance: no runtime folder"));
        return Role::Failed;
    }
    lock_ = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // The first instance holds its lock for hours; only a dead owner makes it stale.
    lock_->setStaleLockTime(0);
    const QDeadlineTimer deadline(answerTimeoutMs);
    for (;;) {
        if (lock_->tryLock(0)) {
            // No other first instance runs. A socket still answering belongs to one that lost its
            // lock file; hand the links to it rather than start a second.
            if (const auto role = forward(texts)) {
                lock_->unlock();
                return *role;
            }
            if (!listen()) {
                lock_->unlock();
                return Role::Failed;
            }
            if (!links.isEmpty()) pending_ << links;
            return Role::First;
        }
        if (lock_->error() != QLockFile::LockFailedError) {
            logger().errorPublic(QStringLiteral("Single instance: cannot lock ") +
                                 lock_->fileName());
            return Role::Failed;
        }
        // The owner may still be starting; it listens soon after taking the lock.
        if (const auto role = forward(texts)) return *role;
        if (deadline.hasExpired()) {
            logger().error(QStringLiteral("Single instance: the running instance does not answer"));
            return Role::Failed;
        }
        QThread::msleep(50);
    }
}

void SingleInstance::setReady() {
    ready_ = true;
    const QList<QList<QUrl>> queued = std::exchange(pending_, {});
    for (const QList<QUrl>& links : queued)
        emit linksReceived(links);
}

QList<QUrl> SingleInstance::acceptedLinks(const QStringList& texts) {
    QList<QUrl> links;
    for (const QString& text : texts) {
        const QUrl url(text);
        if (url.isValid() && url.scheme().compare(common::urlScheme(), Qt::CaseInsensitive) == 0)
            links << url;
        else
            logger().errorPublic(
                QStringLiteral("Ignoring an argument that is not a link of ours: ") +
                text.left(200));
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
        logger().errorPublic(QStringLiteral("Single instance: cannot listen on ") + path +
                             QStringLiteral(": ") + server->errorString());
        return false;
    }
    server_ = server.release();
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection())
            accept(socket);
    });
    return true;
}

std::optional<SingleInstance::Role> SingleInstance::forward(const QStringList& texts) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(answerTimeoutMs)) return std::nullopt;

    QJsonArray array;
    for (const QString& text : texts)
        array.append(text);
    const QByteArray payload = QJsonDocument(array).toJson(QJsonDocument::Compact);
    QByteArray frame(headerLength, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), frame.data());
    socket.write(frame + payload);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(answerTimeoutMs)) break;
    char answer = 0;
    if (socket.waitForReadyRead(answerTimeoutMs) && socket.getChar(&answer) &&
        answer == acknowledgement)
        return Role::Forwarded;
    logger().error(QStringLiteral("Single instance: the running instance did not take the links"));
    return Role::Failed;
}

void SingleInstance::accept(QLocalSocket* socket) {
    // The frame's largest size is all that is ever buffered for a connection.
    socket->setReadBufferSize(headerLength + maximumFrameLength);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrame(socket); });
    QTimer::singleShot(frameTimeoutMs, socket, [socket] { socket->abort(); });
    readFrame(socket);
}

void SingleInstance::readFrame(QLocalSocket* socket) {
    if (socket->bytesAvailable() < headerLength) return;
    const quint32 length = qFromBigEndian<quint32>(socket->peek(headerLength).constData());
    if (length > maximumFrameLength) {
        logger().errorPublic(QStringLiteral("Single instance: dropped a frame of ") +
                             QString::number(length) + QStringLiteral(" bytes"));
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < headerLength + qint64(length)) return;
    socket->skip(headerLength);
    const QByteArray payload = socket->read(length);
    // One frame a connection: whatever follows is not read.
    disconnect(socket, nullptr, this, nullptr);
    receive(payload, socket);
}

void SingleInstance::receive(const QByteArray& payload, QLocalSocket* socket) {
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    const QJsonArray array = document.array();
    const bool allTexts =
        std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isString(); });
    if (!document.isArray() || !allTexts) {
        logger().error(
            QStringLiteral("Single instance: dropped a frame that is not a list of links"));
        socket->abort();
        return;
    }
    if (array.size() > maximumLinkCount) {
        logger().errorPublic(QStringLiteral("Single instance: dropped a frame of ") +
                             QString::number(array.size()) + QStringLiteral(" links"));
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

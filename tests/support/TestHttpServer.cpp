/*
 * Answers HTTP on a loopback port from a thread of its own, so a test can block on a request and
 * still be served. Bytes from a socket gather until one request is whole; it is recorded, matched
 * to a reply, and the answer is written after the reply's delay. The test's thread sets replies
 * and reads the recorded requests while the server thread uses the same lists, so both go through
 * one mutex. Sockets and timers are touched on the server thread alone.
 */
#include "TestHttpServer.h"

#include <QFile>
#include <QMimeDatabase>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace testsupport {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// A whole request in the buffer, or nothing yet.
std::optional<TestHttpServer::Request> parseRequest(const QByteArray& buffer) {
    // For a 35-byte head announcing Content-Length 3, the blank line is found at 35 and the
    // request is whole at 35 + 4 + 3 = 42 bytes. Until then the caller keeps the buffer and tries
    // again when more arrives.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return std::nullopt;
    TestHttpServer::Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // Splitting at the line feed leaves a carriage return on each line, which trimming takes off.
    // A missing method or target comes out empty.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    if (buffer.size() < headerEnd + 4 + contentLength) return std::nullopt;
    request.body = buffer.mid(headerEnd + 4, contentLength);
    return request;
}

} // namespace

struct TestHttpServer::Worker : QObject {
    TestHttpServer* owner;
    QTcpServer server{this}; // a child, so it moves to the server thread with us

    explicit Worker(TestHttpServer* owner)
        : owner(owner) {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
    }

    void serve(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The buffer is shared with the handler because a request may come in several reads; it
        // lives as long as the connection does.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const auto request = parseRequest(*buffer);
            if (!request) return;
            buffer->clear();
            // Recorded before the answer is chosen or sent, so a client that has its answer finds
            // its request in the list.
            owner->record(*request);
            const Reply reply = owner->replyFor(*request);
            // The socket is the timer's context: if the client leaves during the delay, the socket
            // is deleted and the answer is dropped. The reply is a copy, so a later setReply does
            // not alter it.
            QTimer::singleShot(
                reply.delayMs, socket,
                [socket, reply, head = request->method == "HEAD"] { answer(socket, reply, head); });
        });
    }

    static void answer(QTcpSocket* socket, const Reply& reply, bool head) {
        if (reply.hangUp) {
            socket->disconnectFromHost();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                         reasonPhrase(reply.status) + "\r\n";
        bool hasLength = false;
        for (const auto& [name, value] : reply.headers) {
            out += name + ": " + value + "\r\n";
            hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        }
        // The length is that of the full body even for HEAD, which gets the same headers as GET
        // but no body.
        if (!hasLength && !reply.withoutLength)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        socket->write(out);
        // The client has the headers and waits for a body while the connection stays open.
        if (reply.stall) return;
        if (reply.dripMs > 0 && !head) {
            drip(socket, reply.body, reply.dripMs);
            return;
        }
        if (!head) socket->write(reply.body);
        // Closes only after the bytes already written have gone out.
        socket->disconnectFromHost();
    }

    // One byte now, the rest later; the timer goes with the socket when the client hangs up.
    static void drip(QTcpSocket* socket, const QByteArray& rest, int everyMs) {
        // With "abc" and 10 ms, a goes at once, b and c about 10 ms apart, and the close follows
        // another 10 ms later.
        if (rest.isEmpty()) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(rest.left(1));
        QTimer::singleShot(everyMs, socket,
                           [socket, next = rest.mid(1), everyMs] { drip(socket, next, everyMs); });
    }
};

std::optional<QByteArray> TestHttpServer::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

QString TestHttpServer::Request::path() const {
    // The query is cut off before decoding, so an encoded question mark (%3F) stays part of the
    // path.
    const QByteArray pathPart =
        target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    return QString::fromUtf8(QByteArray::fromPercentEncoding(pathPart));
}

TestHttpServer::TestHttpServer()
    : thread_(std::make_unique<QThread>()) {
    worker_ = new Worker(this);
    worker_->moveToThread(thread_.get());
    // The worker lives on the server thread, so it is deleted there as that thread finishes, along
    // with its listening socket.
    QObject::connect(thread_.get(), &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
    // Listening must start on the worker's thread. Blocking until it has means the port is known
    // before the constructor returns, so url() can read it without the lock.
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            worker_->server.listen(QHostAddress::LocalHost, 0);
            port_ = worker_->server.serverPort();
        },
        Qt::BlockingQueuedConnection);
}

TestHttpServer::~TestHttpServer() {
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->server.close(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

QUrl TestHttpServer::url(const QString& pathAndQuery) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery));
}

void TestHttpServer::setReply(const QString& pathOrTarget, const Reply& reply) {
    QMutexLocker lock(&mutex_);
    // Each key is held once, so a new reply replaces the old one.
    replies_.removeIf([&](const auto& entry) { return entry.first == pathOrTarget; });
    replies_.append({pathOrTarget, reply});
}

void TestHttpServer::serveDirectory(const QString& folder) {
    QMutexLocker lock(&mutex_);
    folder_ = folder;
}

QList<TestHttpServer::Request> TestHttpServer::requests() const {
    QMutexLocker lock(&mutex_);
    return requests_;
}

void TestHttpServer::record(const Request& request) {
    QMutexLocker lock(&mutex_);
    requests_.append(request);
}

TestHttpServer::Reply TestHttpServer::replyFor(const Request& request) const {
    QMutexLocker lock(&mutex_);
    const QString target = QString::fromUtf8(request.target);
    // The exact target, query included, wins over the path alone: "/a?x=1" takes its own reply if
    // there is one, otherwise that of "/a". Files of the folder come last.
    for (const auto& [key, reply] : replies_)
        if (key == target) return reply;
    for (const auto& [key, reply] : replies_)
        if (key == request.path()) return reply;
    if (!folder_.isEmpty() && !request.path().contains(QStringLiteral(".."))) {
        QFile file(folder_ + request.path());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray type =
                QMimeDatabase().mimeTypeForFile(file.fileName()).name().toUtf8();
            return Reply{200, {{"Content-Type", type}}, file.readAll()};
        }
    }
    return Reply{404, {{"Content-Type", "text/plain"}}, "not found"};
}

} // namespace testsupport

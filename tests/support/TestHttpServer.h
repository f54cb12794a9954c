#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

class QThread;

namespace testsupport {

// A small HTTP/1.1 server on 127.0.0.1 with its own thread, so a test may block its main thread
// on a request. Answers chosen replies by path, else files from a fixture folder, else 404;
// records every request it got. One request per connection.
class TestHttpServer {
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Reply {
        int status = 200;
        Headers headers;
        QByteArray body;
        int delayMs = 0;            // wait this long before answering
        bool stall = false;         // send the status line and headers, then nothing more
        int dripMs = 0;             // send the body a byte at a time, this long apart
        bool withoutLength = false; // no Content-Length: the body ends when the server closes
        bool hangUp = false;        // close the connection without answering
    };

    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        Headers headers;
        QByteArray body;
        std::optional<QByteArray> header(const QByteArray& name) const;
        QString path() const;
    };

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    quint16 port() const { return port_; }
    // http://127.0.0.1:<port><pathAndQuery>
    QUrl url(const QString& pathAndQuery) const;

    // A reply for a path; a target with a query matches its exact text first, then its path.
    void setReply(const QString& pathOrTarget, const Reply& reply);
    void serveDirectory(const QString& folder);
    QList<Request> requests() const;

    // Called on the server thread.
    Reply replyFor(const Request& request) const;
    void record(const Request& request);

private:
    struct Worker;
    mutable QMutex mutex_;
    QList<std::pair<QString, Reply>> replies_;
    QString folder_;
    QList<Request> requests_;
    std::unique_ptr<QThread> thread_;
    Worker* worker_ = nullptr;
    quint16 port_ = 0;
};

} // namespace testsupport

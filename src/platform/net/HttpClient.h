#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <utility>

namespace platform {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    enum class Method { Get, Head, Post };
    HttpRequest(QUrl url = {})
        : url(std::move(url)) {}

    QUrl url;
    Method method = Method::Get;
    HttpHeaders headers;
    QByteArray body;
    // No byte for this long ends the request; 0 means no limit.
    int idleTimeoutMs = 60000;
    // The whole exchange may take at most this long; 0 means no limit.
    int totalTimeoutMs = 0;
    // A body larger than this ends the request as soon as it is announced or received;
    // 0 means no limit.
    qint64 maximumBodyBytes = 0;
    // Asks every cache on the way for a fresh answer.
    bool bypassCache = false;
    // Off: a redirect comes back as the 3xx response, for callers that must vet each hop.
    bool followRedirects = true;
};

struct HttpResponse {
    QUrl finalUrl;
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    // The first header of that name, compared case-insensitively.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// A request that got no HTTP answer. An answer with any status, 404 and 500 included, is not
// an error: it is a response.
class HttpError : public std::runtime_error {
public:
    enum class Kind {
        InvalidUrl,
        IdleTimeout,
        TotalTimeout,
        TooLarge,
        InsecureRedirect,
        TooManyRedirects,
        Connection,
        Cancelled
    };
    HttpError(Kind kind, const QString& description);
    Kind kind() const { return kind_; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    Kind kind_;
};

// HTTP over Qt Network. send() blocks the calling thread until the answer is complete and is
// safe from any thread, worker threads included; nothing of an exchange outlives the call.
// Redirects are followed unless one goes from https to http, or the request asks not to.
class HttpClient {
public:
    static HttpResponse send(const HttpRequest& request);
};

} // namespace platform

/*
 * Sends a JSON object to a web address in the background and reports the outcome through a future.
 * The address is checked and the body serialised on the caller's thread; the blocking exchange
 * then runs on the global thread pool. Errors from the HTTP layer are rebuilt with fixed texts
 * before they reach the future, so their kind survives but their wording does not.
 */
#include "basekit/WebhookPost.h"

#include "basekit/Loggers.h"

#include "platform/net/HttpClient.h"

#include <QJsonDocument>
#include <QThreadPool>
#include <QUrl>

namespace basekit {

using platform::HttpError;

namespace {

// A webhook answers with a few bytes ("ok", a small JSON object), read only for the log line.
constexpr qint64 maximumAnswerBytes = 1 << 20;

// The platform's texts name the address; these say only what went wrong.
QString safeDescription(HttpError::Kind kind) {
    switch (kind) {
    case HttpError::Kind::InvalidUrl:
        return QStringLiteral("The URL is not valid.");
    case HttpError::Kind::IdleTimeout:
    case HttpError::Kind::TotalTimeout:
        return QStringLiteral("The request timed out.");
    case HttpError::Kind::TooLarge:
        return QStringLiteral("The server's answer was too large.");
    case HttpError::Kind::InsecureRedirect:
    case HttpError::Kind::TooManyRedirects:
        return QStringLiteral("The server redirected the request.");
    case HttpError::Kind::Cancelled:
        return QStringLiteral("The request was cancelled.");
    case HttpError::Kind::Connection:
        break;
    }
    // Reached by Connection through its break, and by a kind that has no case above.
    return QStringLiteral("Could not reach the server.");
}

void post(const QUrl& url, const QByteArray& json, int timeoutMs,
          const platform::LogMessage& service) {
    platform::HttpRequest request;
    request.url = url;
    request.method = platform::HttpRequest::Method::Post;
    request.headers = {{"Content-Type", "Application/json"}};
    request.body = json;
    request.idleTimeoutMs = timeoutMs;
    request.maximumBodyBytes = maximumAnswerBytes;
    platform::HttpResponse response;
    try {
        response = platform::HttpClient::send(request);
    } catch (const HttpError& error) {
        // The kind is kept so callers can still branch on it; rethrowing the original would carry
        // its text, address included, into the future.
        throw HttpError(error.kind(), safeDescription(error.kind()));
    }
    log::networking().log(service + " response: " + response.status + ", " + response.body.size() +
                          " bytes");
}

} // namespace

std::future<void> postJSON(const QString& address, const QJsonObject& body, int timeoutMs,
                           const platform::LogMessage& service) {
    // Shared because the pool's task is a copyable function object and std::promise cannot be
    // copied.
    auto promise = std::make_shared<std::promise<void>>();
    std::future<void> done = promise->get_future();
    const QUrl url(address, QUrl::StrictMode);
    // A failure here is stored before the future is returned, so no task is queued and get()
    // throws at once.
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != u"http" && url.scheme() != u"https")) {
        promise->set_exception(std::make_exception_ptr(
            HttpError(HttpError::Kind::InvalidUrl, safeDescription(HttpError::Kind::InvalidUrl))));
        return done;
    }
    // Compact JSON holds "/" only inside strings, where the services expect it escaped.
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact).replace("/", "\\/");

    QThreadPool::globalInstance()->start([=] {
        try {
            post(url, json, timeoutMs, service);
            promise->set_value();
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return done;
}

} // namespace basekit

/*
 * Performs one HTTP exchange synchronously on top of Qt's asynchronous network classes. send
 * checks the URL, builds the network request, starts it on a manager local to the call and spins a
 * nested event loop until the reply finishes. Timers and reply signals watch for silence, total
 * duration and body size; a limit that trips records its kind and aborts the reply, which ends the
 * loop through the same finished signal. What follows the loop turns the outcome into an HttpError
 * or an HttpResponse.
 */
#include "platform/net/HttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace platform {

// A header that is present with an empty value gives an empty array, which differs from the
// nullopt of an absent one.
std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

// The text is kept as UTF-8 in the base class, and description() decodes it as UTF-8 again.
HttpError::HttpError(Kind kind, const QString& description)
    : std::runtime_error(description.toStdString())
    , kind_(kind) {}

HttpResponse HttpClient::send(const HttpRequest& request) {
    // Qt's manager would also accept other schemes such as file, so the scheme is checked here.
    // toDisplayString leaves out any password, which keeps it out of the error text.
    if (!request.url.isValid() || request.url.isRelative() ||
        (request.url.scheme() != u"http" && request.url.scheme() != u"https"))
        throw HttpError(HttpError::Kind::InvalidUrl, QStringLiteral("Not an http or https URL: ") +
                                                         request.url.toDisplayString());

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                request.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                        : QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setMaximumRedirectsAllowed(20);
    // setRawHeader replaces an earlier value, so of two entries with the same name the last wins,
    // and the cache headers below override the caller's own.
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    if (request.bypassCache) {
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                    QNetworkRequest::AlwaysNetwork);
        networkRequest.setRawHeader("Cache-Control", "no-cache");
        networkRequest.setRawHeader("Pragma", "no-cache");
    }

    // One manager per exchange, gone with it. A manager kept for the thread outlives its requests
    // with connections whose peer may close them at any later moment; torn down in that state
    // (at the end of a worker thread) it left its connection objects behind.
    QNetworkAccessManager manager;
    // The attribute on the request takes precedence over this default, so a request with
    // followRedirects off still gets its 3xx answer back.
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = nullptr;
    switch (request.method) {
    case HttpRequest::Method::Get:
        reply = manager.get(networkRequest);
        break;
    case HttpRequest::Method::Head:
        reply = manager.head(networkRequest);
        break;
    case HttpRequest::Method::Post:
        reply = manager.post(networkRequest, request.body);
        break;
    }
    // Deleted before the manager, when this returns: a worker thread may never run an event loop
    // again to delete it later.
    const std::unique_ptr<QNetworkReply> owned(reply);

    QEventLoop loop;
    std::optional<HttpError::Kind> abortedFor;
    QTimer idle;
    idle.setSingleShot(true);
    QTimer total;
    total.setSingleShot(true);
    // The kind is stored before the abort, because aborting finishes the reply and the code after
    // the loop tells a limit from other failures by abortedFor alone.
    auto abortWith = [&](HttpError::Kind kind) {
        abortedFor = kind;
        reply->abort();
    };
    // The loop is the context object of every connection here. It is declared after the reply's
    // owner and so destroyed first, which drops the lambdas and their references to locals before
    // the reply is deleted.
    QObject::connect(&idle, &QTimer::timeout, &loop,
                     [&] { abortWith(HttpError::Kind::IdleTimeout); });
    QObject::connect(&total, &QTimer::timeout, &loop,
                     [&] { abortWith(HttpError::Kind::TotalTimeout); });
    // Restarting the timer moves the deadline: with 60000 ms, data arriving after 59 seconds
    // allows silence until second 119.
    auto activity = [&] {
        if (request.idleTimeoutMs > 0) idle.start(request.idleTimeoutMs);
    };
    // Qt keeps what arrives until it is read, so an unchecked body grows without bound.
    const auto tooLarge = [&](qint64 bytes) {
        // The limit itself is allowed: with 1000, a body of 1000 bytes passes and 1001 ends the
        // request.
        return request.maximumBodyBytes > 0 && bytes > request.maximumBodyBytes;
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        activity();
        // A HEAD answer announces the size of a body it does not send.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (request.method != HttpRequest::Method::Head && announced.isValid() &&
            tooLarge(announced.toLongLong()))
            abortWith(HttpError::Kind::TooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        activity();
        // Nothing is read before the loop ends, so bytesAvailable is the size of the whole body so
        // far.
        if (tooLarge(reply->bytesAvailable())) abortWith(HttpError::Kind::TooLarge);
    });
    QObject::connect(reply, &QNetworkReply::redirected, &loop, activity);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    activity();
    if (request.totalTimeoutMs > 0) total.start(request.totalTimeoutMs);
    // Quitting a loop that is not running has no effect, so a reply that is already finished must
    // not enter it. User input is held back meanwhile, but timers and queued calls of this thread
    // still run.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (abortedFor) {
        switch (*abortedFor) {
        case HttpError::Kind::IdleTimeout:
            throw HttpError(*abortedFor, QStringLiteral("The request timed out (no data)."));
        case HttpError::Kind::TooLarge:
            throw HttpError(*abortedFor, QStringLiteral("The answer is larger than %1 bytes.")
                                             .arg(request.maximumBodyBytes));
        default:
            throw HttpError(*abortedFor, QStringLiteral("The request timed out."));
        }
    }

    // Qt reports a 404 as an error too, so the error alone does not decide: with a valid status it
    // becomes a response. The two redirect errors are tested by name because a status may
    // accompany them.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    if (!status.isValid() || error == QNetworkReply::InsecureRedirectError ||
        error == QNetworkReply::TooManyRedirectsError) {
        HttpError::Kind kind = HttpError::Kind::Connection;
        if (error == QNetworkReply::InsecureRedirectError)
            kind = HttpError::Kind::InsecureRedirect;
        else if (error == QNetworkReply::TooManyRedirectsError)
            kind = HttpError::Kind::TooManyRedirects;
        else if (error == QNetworkReply::OperationCanceledError)
            kind = HttpError::Kind::Cancelled;
        throw HttpError(kind, reply->errorString());
    }

    HttpResponse response;
    response.finalUrl = reply->url();
    response.status = status.toInt();
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();
    return response;
}

} // namespace platform

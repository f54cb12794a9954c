/*
 * Drives HttpClient::send against a local TestHttpServer whose replies are set per path, then
 * checks the returned response and the requests the server recorded. HTTP statuses, 404 and 500
 * included, come back as ordinary responses, while time-outs, refused connections and oversized
 * bodies surface as HttpError, whose kind tells the limits apart. send blocks its caller until the
 * exchange is over, so the last tests run it on other threads and count the process's threads to
 * see that nothing lingers.
 */
#include "platform/net/HttpClient.h"

#include "TestHttpServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using platform::HttpClient;
using platform::HttpError;
using platform::HttpRequest;
using testsupport::TestHttpServer;

TEST(HttpClient, GetSendsTheCallersHeadersAndReadsTheAnswer) {
    TestHttpServer server;
    server.setReply("/page", {200, {{"Content-Type", "text/html"}, {"X-Probe", "yes"}}, "<html/>"});
    HttpRequest request{server.url("/page?q=1")};
    request.headers = {{"User-Agent", "Lumetra-Test"}, {"Accept-Language", "en"}};
    request.bypassCache = true;
    const auto response = HttpClient::send(request);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "<html/>");
    // The reply was set up with X-Probe, so this lookup shows that header names compare without
    // regard to case.
    EXPECT_EQ(response.header("x-probe"), "yes");
    EXPECT_EQ(response.finalUrl, server.url("/page?q=1"));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/page?q=1");
    EXPECT_EQ(seen[0].header("User-Agent"), "Lumetra-Test");
    // Nothing in request.headers names this header: it comes from bypassCache.
    EXPECT_EQ(seen[0].header("Cache-Control"), "no-cache");
}

TEST(HttpClient, HeadAndErrorStatusesAreAnswers) {
    TestHttpServer server;
    server.setReply("/doc", {200, {{"Content-Type", "application/pdf"}}, "%PDF-1.4"});
    HttpRequest head{server.url("/doc")};
    head.method = HttpRequest::Method::Head;
    const auto response = HttpClient::send(head);
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_EQ(server.requests().last().method, "HEAD");

    // No reply is set for this path and the server then answers 404; send must return that rather
    // than throw.
    EXPECT_EQ(HttpClient::send({server.url("/missing")}).status, 404);
    server.setReply("/boom", {500, {}, "oops"});
    EXPECT_EQ(HttpClient::send({server.url("/boom")}).body, "oops");
}

TEST(HttpClient, RedirectsAreFollowed) {
    TestHttpServer server;
    server.setReply("/old", {301, {{"Location", server.url("/new").toString().toUtf8()}}, {}});
    server.setReply("/new", {200, {}, "moved"});
    const auto response = HttpClient::send({server.url("/old")});
    EXPECT_EQ(response.body, "moved");
    EXPECT_EQ(response.finalUrl, server.url("/new"));

    HttpRequest manual{server.url("/old")};
    // With following switched off the 301 itself is the answer: its Location header is left for
    // the caller to read, and finalUrl stays at the address asked for.
    manual.followRedirects = false;
    const auto hop = HttpClient::send(manual);
    EXPECT_EQ(hop.status, 301);
    EXPECT_EQ(hop.header("Location"), server.url("/new").toString().toUtf8());
    EXPECT_EQ(hop.finalUrl, server.url("/old"));
}

TEST(HttpClient, AStalledAnswerEndsWithTheIdleTimeout) {
    TestHttpServer server;
    TestHttpServer::Reply stalled{200, {}, "never sent"};
    stalled.stall = true;
    server.setReply("/stall", stalled);
    HttpRequest request{server.url("/stall")};
    request.idleTimeoutMs = 300;
    try {
        HttpClient::send(request);
        FAIL() << "expected a time-out";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::IdleTimeout);
    }
}

TEST(HttpClient, TotalTimeoutAndRefusedConnections) {
    TestHttpServer server;
    TestHttpServer::Reply slow{200, {}, "late"};
    slow.delayMs = 30000; // far beyond the limit, however slowly this machine runs
    server.setReply("/slow", slow);
    HttpRequest request{server.url("/slow")};
    request.totalTimeoutMs = 200;
    try {
        HttpClient::send(request);
        FAIL() << "expected a time-out";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::TotalTimeout);
    }
    EXPECT_THROW(HttpClient::send({QUrl("file:///etc/passwd")}), HttpError);
    EXPECT_THROW(HttpClient::send({QUrl("http://127.0.0.1:1/")}), HttpError);
}

// An answer that keeps sending never trips the idle limit: only the total limit and the size
// cap end it.
TEST(HttpClient, ADrippingAnswerEndsAtTheTotalLimitAndAnOversizedOneAtTheCap) {
    TestHttpServer server;
    const QByteArray body(1000, 'x');
    TestHttpServer::Reply drip{200, {}, body};
    drip.dripMs = 20;
    TestHttpServer::Reply streamed{200, {}, body};
    streamed.withoutLength = true;
    server.setReply("/drip", drip);
    server.setReply("/announced", {200, {}, body});
    server.setReply("/streamed", streamed);
    // The cap is inclusive and 0 switches it off: the 1000-byte body fails at 999, passes at 1000
    // and passes at 0. The announced and streamed paths differ in whether the answer states its
    // length, so the cap has to hold with and without one.
    const struct {
        const char* path;
        qint64 cap;
        std::optional<HttpError::Kind> error; // none: the whole body arrives
    } cases[] = {
        {"/drip", 0, HttpError::Kind::TotalTimeout},
        {"/announced", 999, HttpError::Kind::TooLarge},
        {"/streamed", 999, HttpError::Kind::TooLarge},
        {"/streamed", 1000, std::nullopt},
        {"/announced", 0, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.path) + " cap " + std::to_string(row.cap));
        HttpRequest request{server.url(row.path)};
        request.idleTimeoutMs = 10'000;
        // An empty error never equals a kind, so the rows meant to succeed get the generous 30 s;
        // only the dripping row gets 500 ms, well under its 10 s idle limit.
        request.totalTimeoutMs = row.error == HttpError::Kind::TotalTimeout ? 500 : 30'000;
        request.maximumBodyBytes = row.cap;
        try {
            EXPECT_EQ(HttpClient::send(request).body, body);
            EXPECT_FALSE(row.error);
        } catch (const HttpError& error) {
            ASSERT_TRUE(row.error) << error.what();
            EXPECT_EQ(error.kind(), *row.error);
        }
    }
}

TEST(HttpClient, WorksFromAWorkerThread) {
    TestHttpServer server;
    server.setReply("/w", {200, {}, "worker"});
    const QUrl url = server.url("/w");
    auto future = QtConcurrent::run([url] { return HttpClient::send({url}).body; });
    EXPECT_EQ(future.result(), "worker");
}

// A worker thread lives on after its request, so nothing of the exchange may stay with it: kept,
// it is torn down with the thread, when its peer may have closed its connection at any moment.
TEST(HttpClient, NothingOfAnExchangeOutlivesItOnAWorkerThatLivesOn) {
    TestHttpServer server;
    server.setReply("/w", {200, {}, "worker"});
    const auto threadCount = [] {
        // Linux lists one directory per thread of the process here, so the entry count is the
        // thread count.
        return QDir(QStringLiteral("/proc/self/task"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
            .size();
    };
    // Whatever the network module starts once for the process, it starts here.
    HttpClient::send({server.url("/w")});
    QThread worker;
    worker.start();
    QObject onWorker;
    // invokeMethod runs a functor on the thread its context object belongs to, so moving this
    // object is what puts the request on the worker.
    onWorker.moveToThread(&worker);
    const qsizetype before = threadCount();

    QByteArray body;
    // The blocking connection keeps this thread waiting until the lambda is done, so its
    // references stay valid and body can be read right after. It would deadlock if called from the
    // worker itself.
    QMetaObject::invokeMethod(
        &onWorker, [&] { body = HttpClient::send({server.url("/w")}).body; },
        Qt::BlockingQueuedConnection);
    EXPECT_EQ(body, "worker");
    QDeadlineTimer deadline(10'000);
    while (threadCount() > before && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_LE(threadCount(), before); // an idle pool thread may end meanwhile
    // The worker has to finish before its QThread is destroyed; destroying a running one aborts
    // the process.
    worker.quit();
    worker.wait();
}

/*
 * Posts Mattermost and ntfy messages to a local test server and checks the request that arrives,
 * the log line written for the answer and the HttpError that comes back. A LogCapture must exist
 * before the first post(), since its records are read after the exchange. Calling get() on what
 * post() returns finishes the exchange, so requests and records are complete when they are
 * checked, and failures surface there as exceptions.
 */
#include "basekit/Mattermost.h"
#include "basekit/Ntfy.h"

#include "platform/log/Logger.h"
#include "platform/net/HttpClient.h"

#include "GTestQtPrinters.h"
#include "TestHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace basekit;
using testsupport::TestHttpServer;

namespace {
// A body that is not a JSON object gives an empty object here, so the key checks fail instead of
// crashing.
QJsonObject bodyOf(const TestHttpServer::Request& request) {
    return QJsonDocument::fromJson(request.body).object();
}
} // namespace

TEST(Webhook, MattermostBodyAndLogLine) {
    TestHttpServer server;
    // Status 500 must not throw: the posts below have no try block, and the answer shows up only
    // in the log as its status and size ("server error" is 12 bytes).
    server.setReply("/hooks/abc", {500, {}, "server error"});
    platform::LogCapture capture;
    const QString hook = server.url("/hooks/abc").toString();

    Mattermost{hook, "Backup done"}.post().get();
    Mattermost{hook, "a/b", QString("fb"), WebColor::red, QString("bot"), QString(":tada:")}
        .post()
        .get();

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "Application/json");
    // Comparing raw bytes proves that unset options leave no null or empty fields behind.
    EXPECT_EQ(requests[0].body, R"({"attachments":[{"text":"Backup done"}]})");
    const QJsonObject full = bodyOf(requests[1]);
    EXPECT_EQ(full.keys(), (QStringList{"attachments", "icon_emoji", "username"}));
    const QJsonObject attachment = full["attachments"].toArray().first().toObject();
    EXPECT_EQ(attachment["color"].toString(), "#FF0000FF");
    EXPECT_EQ(attachment["fallback"].toString(), "fb");
    // This looks at the raw bytes because parsing would turn \/ back into / and hide the escape.
    EXPECT_TRUE(requests[1].body.contains(R"("text":"a\/b")"));
    EXPECT_EQ(capture.texts("Networking"), (QStringList{"Mattermost response: 500, 12 bytes",
                                                        "Mattermost response: 500, 12 bytes"}));
}

TEST(Webhook, NtfyBody) {
    TestHttpServer server;
    server.setReply("/", {200, {}, "{}"});
    platform::LogCapture capture;
    const QString address = server.url("/").toString();
    Ntfy{address, "papers", "Title", "Message"}.post().get();
    Ntfy{address, "papers", "Title", "Message", QString("books")}.post().get();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    // Without a tag the key is absent, not an empty array.
    EXPECT_EQ(bodyOf(requests[0]).keys(), (QStringList{"message", "title", "topic"}));
    EXPECT_EQ(bodyOf(requests[1])["tags"].toArray(), QJsonArray{"books"});
    EXPECT_EQ(capture.texts("Networking").value(0), "Ntfy response: 200, 2 bytes");
}

// An answer is read only for its size, so one far larger than a webhook's is refused, announced
// or not, and said to be too large, not unreachable.
TEST(Webhook, ATooLargeAnswerIsSaidToBeTooLarge) {
    TestHttpServer server;
    // This makes 1,048,577 bytes, one more than 1 MiB.
    const QByteArray huge((1 << 20) + 1, 'x');
    server.setReply("/announced", {200, {}, huge});
    TestHttpServer::Reply unannounced{200, {}, huge};
    // With no length declared, the client can learn the size only from the bytes as they arrive.
    unannounced.withoutLength = true;
    server.setReply("/unannounced", unannounced);
    for (const char* path : {"/announced", "/unannounced"}) {
        SCOPED_TRACE(path);
        try {
            Ntfy{server.url(path).toString(), "t", "t", "m"}.post().get();
            // ADD_FAILURE does not leave the test, so the second path still runs when the first
            // gives no error.
            ADD_FAILURE() << "no error";
        } catch (const platform::HttpError& error) {
            EXPECT_EQ(error.kind(), platform::HttpError::Kind::TooLarge);
            EXPECT_EQ(error.description().toStdString(), "The server's answer was too large.");
        }
    }
}

TEST(Webhook, BadAddressesSendNothingAndNeverShowTheAddress) {
    platform::LogCapture capture;
    // The addresses are empty, without a scheme, and with a scheme that is not HTTP.
    for (const QString& address :
         {QString(), QString("not a url secret-token"), QString("ftp://h/secret-token")}) {
        try {
            Mattermost{address, "x"}.post().get();
            ADD_FAILURE() << "no error for " << address.toStdString();
        } catch (const platform::HttpError& error) {
            EXPECT_EQ(error.kind(), platform::HttpError::Kind::InvalidUrl);
            EXPECT_FALSE(error.description().contains("secret-token"));
        }
    }
    // A server that is not there: the exchange fails without naming the address.
    QTcpServer closed;
    // Listening lets the system pick a free port. The number has to be read before close(), after
    // which nothing answers there.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const QString hook = QString("http://127.0.0.1:%1/hooks/secret-token").arg(port);
    try {
        Ntfy{hook, "t", "t", "m"}.post().get();
        ADD_FAILURE() << "no error";
    } catch (const platform::HttpError& error) {
        EXPECT_EQ(error.kind(), platform::HttpError::Kind::Connection);
        EXPECT_FALSE(error.description().contains("secret-token")) << error.what();
        EXPECT_FALSE(error.description().contains("127.0.0.1")) << error.what();
    }
    // The capture spans both halves of the test, so the log lines of the failed connection are
    // checked too.
    for (const auto& record : capture.records())
        EXPECT_FALSE(record.text.contains("secret-token")) << record.text.toStdString();
}

// The real program against strangers that copy a real peer's identity or crowd its door: an
// identity heard from two places is neither connected to nor let in, and no stranger keeps a
// real peer's invitation from the user or a connected peer from its row.
#include "PeerEndToEnd.h"

#include "peerkit/MediaMessage.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using namespace peere2e;
using peertest::RawLink;
using platform::peer::Frame;
using platform::peer::PeerID;

// How long a claimant stays in mind after its last word, and then some.
constexpr int contestOver = 10000 + 3000;

// A real peer beaconing from 127.0.0.1 every second, and a stranger elsewhere beaconing its
// identity at the stranger's own port 20 times a second once told to.
class PeerContestEndToEndTest : public PeerEndToEndTest {
protected:
    void SetUp() override {
        PeerEndToEndTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(realServer.listen(QHostAddress::LocalHost));
        ASSERT_TRUE(strangerServer.listen(elsewhere));
        ASSERT_TRUE(strangerSender.bind(elsewhere));
        QObject::connect(&beat, &QTimer::timeout, [this] {
            if (realSpeaks && ++ticks % 20 == 0)
                beacon(realSender, real.instance(), realServer.serverPort());
            if (strangerSpeaks)
                beacon(strangerSender, real.instance(), strangerServer.serverPort());
        });
        beat.start(50);
    }

    void beacon(QUdpSocket& from, const QUuid& identity, quint16 port,
                const QString& name = u"Lumetra Linux 5F289AF4"_s) {
        peertest::beacon(from, identity, name, port, false, service, beaconPort);
    }

    bool logged(const QByteArray& line) {
        return waitFor([&] {
            log += program.readAll();
            return log.contains(line);
        });
    }

    // The user selects the first row and clicks Connect: whether the program connected to
    // nobody (Connect is disabled on a row two devices claim).
    bool connectIsRefused() {
        log += program.readAll();
        const qsizetype before = log.count("Connect to ");
        if (!clickFirstRow() || !clickConnectOrDisconnect()) return false;
        QTest::qWait(2000);
        log += program.readAll();
        return log.count("Connect to ") == before;
    }

    // The identity is contested (Connect is refused and reaches nobody); once the stranger fell
    // silent, Connect reaches the real peer and never the stranger.
    void expectContestedThenTheRealPeer() {
        QTest::qWait(3000);
        EXPECT_TRUE(connectIsRefused()) << (log + program.readAll()).toStdString();
        QTest::qWait(1000);
        EXPECT_FALSE(realServer.hasPendingConnections());
        EXPECT_FALSE(strangerServer.hasPendingConnections());

        strangerSpeaks = false;
        QTest::qWait(contestOver);
        ASSERT_TRUE(clickFirstRow() && clickConnectOrDisconnect());
        EXPECT_TRUE(waitFor([&] { return realServer.hasPendingConnections(); }))
            << (log + program.readAll()).toStdString();
        EXPECT_FALSE(strangerServer.hasPendingConnections());
    }

    const PeerID real{u"Lumetra Linux 5F289AF4"_s};
    QTcpServer realServer, strangerServer;
    QUdpSocket realSender, strangerSender;
    QTimer beat;
    int ticks = 0;
    bool realSpeaks = true, strangerSpeaks = false;
};

TEST_F(PeerContestEndToEndTest, ACopiedIdentityHeardBeforeTheRealPeerTakesNoConnect) {
    realSpeaks = false;
    strangerSpeaks = true;
    ASSERT_TRUE(logged("Browser found peer: \"Lumetra Linux 5F289AF4\"")) << log.toStdString();
    realSpeaks = true;
    expectContestedThenTheRealPeer();
}

TEST_F(PeerContestEndToEndTest, ACopiedIdentityAfterABrowseRestartTakesNoConnect) {
    ASSERT_TRUE(logged("Browser found peer: \"Lumetra Linux 5F289AF4\"")) << log.toStdString();
    // The window restarts browsing every 30 s while it waits.
    ASSERT_TRUE(logged("Restart browsing")) << log.toStdString();
    strangerSpeaks = true;
    expectContestedThenTheRealPeer();
}

TEST_F(PeerContestEndToEndTest, ACopiedIdentityAfterSeventyFreshOnesTakesNoConnect) {
    ASSERT_TRUE(logged("Browser found peer: \"Lumetra Linux 5F289AF4\"")) << log.toStdString();
    for (int i = 0; i < 70; ++i) {
        beacon(strangerSender, QUuid::createUuid(), strangerServer.serverPort(),
               u"Spoof %1"_s.arg(i));
        QTest::qWait(10);
    }
    strangerSpeaks = true;
    expectContestedThenTheRealPeer();
}

// A stranger elsewhere says hello with the real identity and invites first: refused, no alert
// shows. The real peer's own invitation is refused while the claim is fresh, and once the
// stranger fell silent its alert shows and Return lets it in.
TEST_F(PeerContestEndToEndTest, AnInvitationUnderACopiedIdentityIsRefused) {
    ASSERT_TRUE(logged("Browser found peer: \"Lumetra Linux 5F289AF4\"")) << log.toStdString();
    RawLink stranger, early, later;
    for (RawLink* link : {&stranger, &early, &later})
        link->me = real;
    ASSERT_TRUE(invite(stranger, elsewhere));
    EXPECT_TRUE(receives(stranger, [](const Frame& frame) { return isAnswer(frame, false); }));
    ASSERT_TRUE(invite(early));
    EXPECT_TRUE(receives(early, [](const Frame& frame) { return isAnswer(frame, false); }));
    EXPECT_FALSE(alert().has_value());

    QTest::qWait(contestOver);
    ASSERT_TRUE(invite(later));
    keptAlive = {&later};
    ASSERT_TRUE(pressOnAlert(u"Return"_s));
    EXPECT_TRUE(receives(later, [](const Frame& frame) { return isAnswer(frame, true); }))
        << (log + program.readAll()).toStdString();
    EXPECT_TRUE(logged("MPC did connect to: \"Lumetra Linux 5F289AF4\""));
}

// A stranger elsewhere invites under ever new identities, again as soon as each link of its is
// closed; the user declines its alert. A real peer's invitation then shows within 5 s, and
// Return lets in the real peer.
TEST_F(PeerContestEndToEndTest, AStrangerReinvitingNeverKeepsARealPeerFromTheUser) {
    std::vector<std::unique_ptr<RawLink>> strangers(4);
    QTimer reinvite;
    QObject::connect(&reinvite, &QTimer::timeout, [&] {
        for (auto& link : strangers)
            if (!link || link->socket.state() == QAbstractSocket::UnconnectedState) {
                link = std::make_unique<RawLink>();
                link->me = PeerID(u"Lumetra Linux"_s);
                invite(*link, elsewhere);
            }
    });
    reinvite.start(50);
    ASSERT_TRUE(pressOnAlert(u"Escape"_s));
    QTest::qWait(3000);

    RawLink realLink;
    realLink.me = real;
    ASSERT_TRUE(invite(realLink));
    QElapsedTimer shown;
    shown.start();
    ASSERT_TRUE(waitFor([&] { return alert().has_value(); }));
    EXPECT_LE(shown.elapsed(), 5000);
    keptAlive = {&realLink};
    ASSERT_TRUE(pressOnAlert(u"Return"_s));
    EXPECT_TRUE(receives(realLink, [](const Frame& frame) { return isAnswer(frame, true); }))
        << (log + program.readAll()).toStdString();
}

// A connected peer, and then 70 fresh identities beaconing from its own address: it stays
// connected, and Fetch asks it for a file.
TEST_F(PeerContestEndToEndTest, AFloodOfIdentitiesLeavesAConnectedPeerConnected) {
    ASSERT_TRUE(logged("Browser found peer: \"Lumetra Linux 5F289AF4\"")) << log.toStdString();
    RawLink link;
    link.me = real;
    ASSERT_TRUE(invite(link));
    keptAlive = {&link};
    ASSERT_TRUE(pressOnAlert(u"Return"_s));
    ASSERT_TRUE(receives(link, [](const Frame& frame) { return isAnswer(frame, true); }));
    QUdpSocket flood;
    for (int i = 0; i < 70; ++i) {
        beacon(flood, QUuid::createUuid(), 9, u"Spoof %1"_s.arg(i));
        QTest::qWait(10);
    }
    QTest::qWait(2000);
    ASSERT_TRUE(clickFetch());
    EXPECT_TRUE(receives(link, [](const Frame& frame) { return frame.type == Frame::Type::Data; }))
        << (log + program.readAll()).toStdString();
    EXPECT_EQ(link.socket.state(), QAbstractSocket::ConnectedState);
}

} // namespace

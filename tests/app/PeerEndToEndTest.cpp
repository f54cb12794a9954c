// Raw peers of the test's making on loopback sockets against the real program, its transfer
// window open on a display of the test's own: what the user answers reaches the peer it names,
// strangers neither take a peer's place nor lock it out, and links nobody accepted cost little.
#include "PeerEndToEnd.h"

#include "peerkit/MediaMessage.h"

#include "basekit/StringHelpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using namespace Qt::StringLiterals;
using namespace peere2e;
using peertest::RawLink;
using platform::peer::Frame;

// A stranger invites under the real peer's name while the real invitation is shown: it waits
// unanswered behind it, and Return on the alert lets in the real peer.
TEST_F(PeerEndToEndTest, AcceptConnectsThePeerTheAlertNames) {
    RawLink real, stranger;
    real.me = platform::peer::PeerID(u"Lumetra Linux 5F289AF4"_s);
    stranger.me = platform::peer::PeerID(real.me.displayName());
    ASSERT_TRUE(invite(real));
    ASSERT_TRUE(waitFor([&] { return alert().has_value(); }));

    ASSERT_TRUE(invite(stranger));
    QTest::qWait(1000);
    EXPECT_FALSE(stranger.received([](const Frame& frame) { return isAnswer(frame, false); }));
    keptAlive = {&real, &stranger};
    ASSERT_TRUE(pressOnAlert(u"Return"_s));
    EXPECT_TRUE(receives(real, [](const Frame& frame) { return isAnswer(frame, true); }));
    EXPECT_TRUE(waitFor([&] {
        log += program.readAll();
        return log.contains("MPC did connect to: \"Lumetra Linux 5F289AF4\"");
    })) << log.toStdString();
    EXPECT_EQ(real.socket.state(), QAbstractSocket::ConnectedState);
}

// The real peer beacons first, so its row is the first, and the user selects it. A stranger
// elsewhere then beacons the real peer's name at its own port under its own identity, and under
// another with a goodbye after each beacon: the selection stays (a row taken away takes it
// along), and Connect reaches the real peer's port. (A copy of the real identity makes it
// contested: PeerContestEndToEndTest.cpp.)
TEST_F(PeerEndToEndTest, AStrangerBeaconingARealPeersNameNeitherHidesNorMovesItsRow) {
    const platform::peer::PeerID real(u"Lumetra Linux 5F289AF4"_s);
    QTcpServer realServer, strangerServer;
    ASSERT_TRUE(realServer.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(strangerServer.listen(elsewhere));
    QUdpSocket realSender, strangerSender;
    ASSERT_TRUE(strangerSender.bind(elsewhere));
    const QUuid stays = QUuid::createUuid(), saysBye = QUuid::createUuid();
    bool strangerSpeaks = false;
    QTimer beat;
    const auto send = [&](QUdpSocket& from, const QUuid& identity, quint16 port, bool bye) {
        peertest::beacon(from, identity, real.displayName(), port, bye, service, beaconPort);
    };
    QObject::connect(&beat, &QTimer::timeout, [&] {
        send(realSender, real.instance(), realServer.serverPort(), false);
        if (!strangerSpeaks) return;
        for (const auto& [identity, bye] : {std::pair{stays, false}, std::pair{saysBye, true}}) {
            send(strangerSender, identity, strangerServer.serverPort(), false);
            if (bye) send(strangerSender, identity, strangerServer.serverPort(), true);
        }
    });
    beat.start(500);
    ASSERT_TRUE(waitFor([&] {
        log += program.readAll();
        return log.contains("Browser found peer: \"Lumetra Linux 5F289AF4\"");
    })) << log.toStdString();
    ASSERT_TRUE(clickFirstRow());
    strangerSpeaks = true;
    QTest::qWait(6000);

    ASSERT_TRUE(clickConnectOrDisconnect());
    EXPECT_TRUE(waitFor([&] { return realServer.hasPendingConnections(); }))
        << (log + program.readAll()).toStdString();
    EXPECT_FALSE(strangerServer.hasPendingConnections());
}

// A stranger elsewhere keeps eight silent links open, reopening each one closed, for 30 s and
// on: a real peer's first invitation reaches the user, who lets it in.
TEST_F(PeerEndToEndTest, SilentLinksReopenedNeverLockARealPeerOut) {
    std::vector<std::unique_ptr<QTcpSocket>> silent(8);
    QTimer flood;
    QObject::connect(&flood, &QTimer::timeout, [&] {
        for (auto& socket : silent)
            if (!socket || socket->state() == QAbstractSocket::UnconnectedState) {
                socket = std::make_unique<QTcpSocket>();
                socket->bind(elsewhere);
                socket->connectToHost(QHostAddress::LocalHost, programPort);
            }
    });
    flood.start(100);
    QTest::qWait(30000);

    RawLink real;
    ASSERT_TRUE(invite(real));
    keptAlive = {&real};
    ASSERT_TRUE(pressOnAlert(u"Return"_s));
    EXPECT_TRUE(receives(real, [](const Frame& frame) { return isAnswer(frame, true); }))
        << (log + program.readAll()).toStdString();
}

// Two peers let in and asked for a file; one leaves: the other stays connected, the file it
// sends is stored, the run goes on with it, and Disconnect ends its session.
TEST_F(PeerEndToEndTest, APeerLeavingEndsOnlyItsOwnPart) {
    RawLink stays, leaves;
    for (RawLink* peer : {&stays, &leaves}) {
        ASSERT_TRUE(invite(*peer));
        ASSERT_TRUE(pressOnAlert(u"Return"_s));
        ASSERT_TRUE(receives(*peer, [](const Frame& frame) { return isAnswer(frame, true); }));
        keptAlive.push_back(peer);
    }
    ASSERT_TRUE(clickFetch());
    QString uuid;
    const auto request = [&uuid](const Frame& frame) {
        if (frame.type != Frame::Type::Data) return false;
        const auto asked =
            std::get<peerkit::mediamessage::Dictionary>(peerkit::mediamessage::decode(frame.bytes));
        uuid = asked.value(peerkit::mediamessage::uuidKey());
        return !uuid.isEmpty();
    };
    ASSERT_TRUE(receives(leaves, request)) << (log + program.readAll()).toStdString();
    ASSERT_TRUE(receives(stays, request));

    leaves.send(Frame::of(Frame::Type::Bye));
    keptAlive = {&stays};
    ASSERT_TRUE(waitFor([&] {
        log += program.readAll();
        return log.contains("Peer disconnected from: \"" + leaves.me.displayName().toUtf8());
    })) << log.toStdString();

    const QByteArray bytes = "%PDF-1.4 from the peer that stayed";
    stays.sendFile(1, uuid, bytes);
    const QString stored = path("pdfs") + u"/PDFs/"_s + basekit::folderPathFromUUID(uuid, false) +
                           u'/' + uuid + u".pdf"_s;
    EXPECT_TRUE(waitFor([&] {
        QFile file(stored);
        return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
    })) << (log + program.readAll()).toStdString();
    // The next missing file is asked of the peer that stayed.
    const QString first = uuid;
    ASSERT_TRUE(
        receives(stays, [&](const Frame& frame) { return request(frame) && uuid != first; }));
    // It lacks that one and the rest: once the run ends, Disconnect ends its session.
    Frame refusal = Frame::of(Frame::Type::Data);
    refusal.bytes =
        peerkit::mediamessage::encode({{peerkit::mediamessage::uuidKey(), QString()},
                                       {peerkit::mediamessage::fileExtensionKey(), u"pdf"_s}});
    stays.send(refusal);
    QElapsedTimer clicked;
    clicked.start();
    EXPECT_TRUE(waitFor([&] {
        const bool bye = stays.received([&](const Frame& frame) {
            if (frame.type == Frame::Type::Data) stays.send(refusal);
            return frame.type == Frame::Type::Bye;
        });
        // Disconnect is enabled once the last refusal is taken.
        if (!bye && clicked.elapsed() > 1000) {
            clickConnectOrDisconnect();
            clicked.restart();
        }
        return bye;
    })) << (log + program.readAll()).toStdString();
}

// Seven strangers at seven addresses invite and flood pings of the most items a frame may hold,
// never reading the answers, and invite again from a new link each time theirs is closed: the
// program's resident memory grows by less than 8 MB.
TEST_F(PeerMemoryEndToEndTest, LinksNobodyAcceptedCostLittleMemory) {
    ASSERT_TRUE(Frame::decode(peertest::PingFlood::ping()));
    peertest::PingFlood strangers(programPort, service);
    strangers.reopen();
    ASSERT_TRUE(waitFor([&] { return alert().has_value(); }));
    QTest::qWait(1000);
    ASSERT_GT(residentMemory(), 0);
    const auto flood = strangers.floodFor(10000, [&] { return residentMemory(); });
    std::cout << flood.bursts << " bursts, resident memory grew by at most "
              << flood.mostGrowth / 1024 << " KiB\n";
    EXPECT_GT(flood.bursts, 7 * 4);
    EXPECT_LT(flood.mostGrowth, 8 * 1024 * 1024);
    // The invitation before the user was held all along.
    EXPECT_TRUE(alert().has_value()) << (log + program.readAll()).toStdString();
}

} // namespace

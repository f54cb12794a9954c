// Raw peers on real sockets against a transfer window: what they send is read only as far as
// the protocol needs, and one identity is one link.
#include "ContestedIdentityFixture.h"
#include "PeerTestSupport.h"

#include "peerkit/MediaMessage.h"
#include "peerkit/MediaTransferView.h"
#include "peerkit/MediaTransferViewModel.h"
#include "peerkit/PeerNames.h"

#include "platform/log/Logger.h"
#include "platform/peer/Frame.h"

#include <QCborMap>
#include <QCborValue>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QtEndian>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of the bytes its allocator hands out now (its interface header is
// not installed with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using peerkit::ConnectionStatus;
using peerkit::MediaTransferViewModel;
using peerkit::MissingMedia;
using platform::peer::Frame;
namespace message = peerkit::mediamessage;

using contested::Library;

// The bytes the process holds on its heap now; a sanitizer's quarantine of freed memory is not
// counted, so the figure is what is kept, not what was churned.
qint64 heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

// A second loopback address, as another machine of the network.
const QHostAddress elsewhere(u"127.0.0.2"_s);

class NoActivity : public platform::peer::ProcessActivity {
public:
    std::unique_ptr<Token> begin(const QString&) override { return std::make_unique<Token>(); }
};

class HostilePeer : public ::testing::Test {
protected:
    HostilePeer() {
        peertest::useLoopbackNetwork();
        auto owned = std::make_unique<Library>();
        library = owned.get();
        model = std::make_unique<MediaTransferViewModel>(
            u"Lumetra Linux"_s, peertest::uniqueService(), std::move(owned),
            MediaTransferViewModel::Environment{clock, std::make_shared<NoActivity>()});
        // The user lets in every peer that asks, unless a test answers itself.
        QObject::connect(model.get(), &MediaTransferViewModel::showingIncomingInvitationChanged,
                         [this] {
                             if (!acceptEveryInvitation || !model->showingIncomingInvitation())
                                 return;
                             model->setShowingIncomingInvitation(false);
                             model->acceptInvitation();
                         });
        port = peertest::sessionPort(*clock, model->multiPeerManager().peerID(),
                                     [&] { model->startMultipeer(); });
    }

    bool pumpUntil(const std::function<bool()>& done) { return peertest::pumpUntil(*clock, done); }

    // Opens the link, invites and waits for the user's answer.
    std::optional<bool> invite(peertest::RawLink& link) {
        if (!link.open(port)) return std::nullopt;
        link.invite(model->multiPeerManager().serviceType());
        std::optional<bool> answer;
        link.receives(*clock, [&](const Frame& frame) {
            if (frame.type == Frame::Type::InviteReply) answer = frame.accept;
            return answer.has_value();
        });
        return answer;
    }

    // The library lacks the one file; the peer is let in and asked for it.
    void fetchFrom(peertest::RawLink& peer, const QString& uuid) {
        library->lacking = {MissingMedia{uuid, u"pdf"_s}};
        library->getMissingMedia({});
        ASSERT_EQ(invite(peer), true);
        ASSERT_TRUE(
            pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Connected; }));
        model->startTransfer();
        ASSERT_TRUE(peer.receives(
            *clock, [](const Frame& frame) { return frame.type == Frame::Type::Data; }));
    }

    static void sendPayload(peertest::RawLink& link, const QByteArray& payload) {
        QByteArray length(4, '\0');
        qToBigEndian<quint32>(quint32(payload.size()), length.data());
        link.socket.write(length + payload);
    }

    static Frame data(const QByteArray& bytes) {
        Frame frame = Frame::of(Frame::Type::Data);
        frame.bytes = bytes;
        return frame;
    }

    bool closedByModel(peertest::RawLink& link) {
        return pumpUntil([&] { return link.socket.state() == QAbstractSocket::UnconnectedState; });
    }

    // The listed record of the peer, if any.
    std::optional<peerkit::RemoteMediaLibrary> row(const platform::peer::PeerID& peer) const {
        for (const peerkit::RemoteMediaLibrary& library : model->remoteLibraries())
            if (library.id == peer) return library;
        return std::nullopt;
    }

    std::shared_ptr<platform::peer::VirtualClock> clock = platform::peer::VirtualClock::create();
    bool acceptEveryInvitation = true;
    Library* library = nullptr;
    std::unique_ptr<MediaTransferViewModel> model;
    quint16 port = 0;
};

// A request holds two keys: a message with more is refused from its announced length (a map of
// 250,000 empty pairs, as a frame of a mebibyte carries it) or at its third pair, and unknown
// keys are never built; the link goes on. A frame with more items than the protocol could need
// ends the link.
TEST_F(HostilePeer, HeavyFramesAreRefusedUnbuilt) {
    ASSERT_NE(port, 0);
    peertest::RawLink peer;
    ASSERT_EQ(invite(peer), true);
    platform::LogCapture capture;
    // 250,000 pairs of empty texts.
    peer.send(data(QByteArray::fromHex("ba0003d090") + QByteArray(500000, '\x60')));
    // A request with a third key; its extension tells its answer apart.
    QCborMap extra{{message::uuidKey(), u"0A1B2C3D-0000-4000-8000-000000000001"_s},
                   {message::fileExtensionKey(), u"xyz"_s},
                   {u"Other"_s, QString()}};
    peer.send(data(extra.toCborValue().toCbor()));
    peer.send(data(message::encode({{message::uuidKey(), u"0A1B2C3D-0000-4000-8000-000000000002"_s},
                                    {message::fileExtensionKey(), u"pdf"_s}})));
    std::optional<QString> answered;
    ASSERT_TRUE(peer.receives(*clock, [&](const Frame& frame) {
        if (frame.type != Frame::Type::Data) return false;
        const auto answer = std::get<message::Dictionary>(message::decode(frame.bytes));
        answered = answer.value(message::fileExtensionKey());
        return true;
    }));
    EXPECT_EQ(answered, u"pdf"_s);
    EXPECT_EQ(capture.texts(u"Networking"_s).filter(u"Failed to decode data: "_s).size(), 2);
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Connected);

    // A ping with an extra key holding an array of a million items.
    sendPayload(peer, QByteArray::fromHex("a264747970656470696e6763706164") +
                          QByteArray::fromHex("9a000f4240") + QByteArray(1000000, '\0'));
    // Closed for the frame, not for silence: the clock stands still meanwhile.
    QElapsedTimer waited;
    waited.start();
    while (peer.socket.state() != QAbstractSocket::UnconnectedState && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (peer.socket.state() != QAbstractSocket::UnconnectedState)
            peer.socket.waitForDisconnected(5);
    }
    EXPECT_EQ(peer.socket.state(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Standby; }));
}

// A peer is its link. A second link claiming the identity of the connected one (its instance
// and name) is turned away: a file it sends for the open request is not taken, and its leaving
// does not end the transfer with the peer that was asked.
TEST_F(HostilePeer, ASecondLinkOfAConnectedIdentityIsTurnedAway) {
    ASSERT_NE(port, 0);
    const QString uuid = u"0A1B2C3D-0000-4000-8000-000000000007"_s;
    peertest::RawLink first;
    ASSERT_NO_FATAL_FAILURE(fetchFrom(first, uuid));
    ASSERT_EQ(library->openRequest(), uuid);

    peertest::RawLink second;
    second.me = first.me;
    EXPECT_EQ(invite(second), false);
    second.sendFile(1, uuid, "%PDF from the second link");
    EXPECT_TRUE(closedByModel(second));
    peertest::pumpFor(*clock, 500ms);
    EXPECT_TRUE(library->stored.isEmpty());
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Transferring);
    EXPECT_EQ(library->openRequest(), uuid);
    EXPECT_EQ(first.socket.state(), QAbstractSocket::ConnectedState);

    first.sendFile(1, uuid, "%PDF from the link that was asked");
    EXPECT_TRUE(pumpUntil([&] { return library->stored == QStringList{uuid}; }));
}

// A stranger that invites under the real peer's name while the real invitation is shown waits
// its turn: the alert keeps its text and Return answers the real peer. The stranger's invitation
// is shown after it, told apart by its identity; when it ends unanswered its alert goes and a
// line says so.
TEST_F(HostilePeer, AnInvitationShownIsAnsweredToItsInviterWhateverComesMeanwhile) {
    ASSERT_NE(port, 0);
    acceptEveryInvitation = false;
    peerkit::MediaTransferView view(*model);
    peertest::RawLink real;
    real.me = platform::peer::PeerID(u"Lumetra Linux 5F289AF4"_s);
    ASSERT_TRUE(real.open(port));
    real.invite(model->multiPeerManager().serviceType());
    // The alert opens once its texts are drawn.
    ASSERT_TRUE(
        pumpUntil([&] { return view.invitationAlert() && view.invitationAlert()->isVisible(); }));
    QMessageBox* alert = view.invitationAlert();
    const QString text = alert->text();
    EXPECT_TRUE(peertest::read(text).startsWith(u"Connect from Lumetra Linux 5F289AF4 ("_s));

    peertest::RawLink stranger;
    stranger.me = platform::peer::PeerID(real.me.displayName());
    ASSERT_TRUE(stranger.open(port));
    stranger.invite(model->multiPeerManager().serviceType());
    peertest::pumpFor(*clock, 500ms);
    EXPECT_FALSE(stranger.received(
        [](const Frame& frame) { return frame.type == Frame::Type::InviteReply; }));
    EXPECT_EQ(view.invitationAlert(), alert);
    EXPECT_EQ(alert->text(), text);

    platform::LogCapture capture;
    QTest::keyClick(alert, Qt::Key_Return);
    EXPECT_TRUE(real.receives(*clock, [](const Frame& frame) {
        return frame.type == Frame::Type::InviteReply && frame.accept;
    }));
    ASSERT_TRUE(
        pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Connected; }));
    EXPECT_EQ(model->connectedRemote()->id, real.me);

    ASSERT_TRUE(pumpUntil([&] {
        return view.invitationAlert() && view.invitationAlert()->text().contains(
                                             peerkit::shortIdentity(stranger.me.instance()));
    }));
    EXPECT_TRUE(peertest::pumpUntil(
        *clock, [&] { return view.invitationAlert() == nullptr; }, 30000));
    EXPECT_FALSE(model->hasPendingInvitation());
    EXPECT_TRUE(closedByModel(stranger));
    // This inviter says nothing after its invitation, so silence ends it before its time-out.
    EXPECT_EQ(capture.texts(u"Multipeer"_s).filter(u"ended unanswered: "_s).size(), 1);
}

// Beacons of a stranger that gives the real peer's name, with its own identity or a copy of the
// real one, from its own address and port, followed by a goodbye or not: the real peer's row
// stays, with its identity, and Connect reaches the real peer's port, or nobody while the
// identity is contested.
TEST_F(HostilePeer, AStrangerBeaconingARealPeersNameNeitherHidesNorMovesItsRow) {
    ASSERT_NE(port, 0);
    const QString service = model->multiPeerManager().serviceType();
    const platform::peer::PeerID real(u"Lumetra Linux 5F289AF4"_s);
    QTcpServer realServer, strangerServer;
    ASSERT_TRUE(realServer.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(strangerServer.listen(QHostAddress::LocalHost));
    QUdpSocket realSender, strangerSender;
    ASSERT_TRUE(strangerSender.bind(elsewhere));
    for (const bool copiesIdentity : {false, true})
        for (const bool bye : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "identity copied " << copiesIdentity << ", bye " << bye);
            const QUuid strangerIdentity = copiesIdentity ? real.instance() : QUuid::createUuid();
            for (int beat = 0; beat < 12; ++beat) {
                peertest::beacon(realSender, real.instance(), real.displayName(),
                                 realServer.serverPort(), false, service);
                peertest::beacon(strangerSender, strangerIdentity, real.displayName(),
                                 strangerServer.serverPort(), false, service);
                if (bye)
                    peertest::beacon(strangerSender, strangerIdentity, real.displayName(),
                                     strangerServer.serverPort(), true, service);
                peertest::pumpFor(*clock, 500ms);
                if (beat > 1) {
                    ASSERT_TRUE(row(real)) << "beat " << beat;
                }
            }
            EXPECT_EQ(row(real)->label, real.displayName());
            // A copy of the identity elsewhere makes it contested: the row says so and Connect
            // reaches nobody.
            EXPECT_EQ(row(real)->contested, copiesIdentity);
            model->connect(*row(real));
            if (copiesIdentity) {
                EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Standby);
                peertest::pumpFor(*clock, 500ms);
                EXPECT_FALSE(realServer.hasPendingConnections());
            } else {
                EXPECT_TRUE(pumpUntil([&] { return realServer.hasPendingConnections(); }));
                delete realServer.nextPendingConnection();
            }
            EXPECT_FALSE(strangerServer.hasPendingConnections());
            model->resetAndRefresh();
            pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Standby; });
        }
}

// A stranger elsewhere keeps eight silent links open, reopening each one closed, for 30 s; a real
// peer then connects on its first try.
TEST_F(HostilePeer, SilentLinksReopenedNeverLockARealPeerOut) {
    ASSERT_NE(port, 0);
    std::vector<std::unique_ptr<QTcpSocket>> silent(8);
    const auto reopen = [&] {
        for (auto& socket : silent)
            if (!socket || socket->state() == QAbstractSocket::UnconnectedState) {
                socket = std::make_unique<QTcpSocket>();
                socket->bind(elsewhere);
                socket->connectToHost(QHostAddress::LocalHost, port);
            }
    };
    for (auto passed = 0ms; passed < 30s; passed += 100ms) {
        reopen();
        peertest::pumpFor(*clock, 100ms);
    }
    reopen();
    peertest::RawLink real;
    EXPECT_EQ(invite(real), true);
    EXPECT_TRUE(
        pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Connected; }));
}

// Two peers let in, one leaves: the other stays connected and listed, the file it was asked for
// is stored, and Disconnect still ends its session.
TEST_F(HostilePeer, APeerLeavingEndsOnlyItsOwnPart) {
    ASSERT_NE(port, 0);
    const QString uuid = u"0A1B2C3D-0000-4000-8000-000000000009"_s;
    peertest::RawLink stays, leaves;
    ASSERT_NO_FATAL_FAILURE(fetchFrom(stays, uuid));
    ASSERT_EQ(invite(leaves), true);
    ASSERT_TRUE(pumpUntil([&] { return model->connectedRemote()->id == leaves.me; }));
    leaves.send(Frame::of(Frame::Type::Bye));
    ASSERT_TRUE(pumpUntil([&] { return model->connectedRemote()->id == stays.me; }));
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Transferring);
    ASSERT_TRUE(row(stays.me));
    EXPECT_FALSE(row(leaves.me) && model->remoteIsConnected(*row(leaves.me)));
    EXPECT_TRUE(model->remoteIsConnected(*row(stays.me)));

    stays.sendFile(1, uuid, "%PDF from the peer that stayed");
    EXPECT_TRUE(pumpUntil([&] { return library->stored == QStringList{uuid}; }));
    ASSERT_TRUE(
        pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Connected; }));
    EXPECT_TRUE(model->disconnectButtonEnabled());
    model->disconnect();
    EXPECT_TRUE(closedByModel(stays));
    EXPECT_TRUE(pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Standby; }));
}

// A row lives while its peer is heard or linked: a connected peer lost by its goodbye keeps its
// row until its link ends and then loses it; one still beaconing keeps it after its link.
TEST_F(HostilePeer, AConnectedPeersRowGoesOnlyWhenNeitherItsBeaconsNorItsLinkAreLeft) {
    ASSERT_NE(port, 0);
    QUdpSocket beacons;
    ASSERT_TRUE(beacons.bind(QHostAddress::LocalHost));
    const QString service = model->multiPeerManager().serviceType();
    for (const bool saysGoodbye : {true, false}) {
        SCOPED_TRACE(saysGoodbye);
        peertest::RawLink peer;
        const auto beacon = [&](bool bye) {
            peertest::beacon(beacons, peer.me.instance(), peer.me.displayName(), 1, bye, service);
        };
        beacon(false);
        ASSERT_TRUE(pumpUntil([&] { return row(peer.me).has_value(); }));
        ASSERT_EQ(invite(peer), true);
        ASSERT_TRUE(
            pumpUntil([&] { return row(peer.me) && model->remoteIsConnected(*row(peer.me)); }));
        if (saysGoodbye) {
            beacon(true);
            ASSERT_TRUE(pumpUntil([&] { return !model->multiPeerManager().hears(peer.me); }));
            peertest::pumpFor(*clock, 200ms); // the loss reaches the window
            EXPECT_TRUE(row(peer.me));
        }
        peer.send(Frame::of(Frame::Type::Bye));
        ASSERT_TRUE(pumpUntil([&] {
            if (!saysGoodbye) beacon(false);
            return model->connectionStatus() == ConnectionStatus::Standby;
        }));
        EXPECT_EQ(row(peer.me).has_value(), !saysGoodbye);
    }
}

// Seven strangers at seven addresses invite and flood pings of about the most items a frame may
// hold, never reading the answers, and invite again from a new link each time theirs is closed:
// what they make this side keep stays small.
TEST_F(HostilePeer, LinksNobodyAcceptedCostLittleMemory) {
    ASSERT_NE(port, 0);
    acceptEveryInvitation = false;
    // A frame the link takes: one it cannot decode would end the link at once.
    const QByteArray ping = peertest::PingFlood::ping();
    ASSERT_TRUE(platform::peer::Frame::decode(ping).has_value());
    const QByteArray oneMore = QByteArray(ping).replace("\x98\x7c", "\x98\x7d") + '\x60';
    ASSERT_FALSE(platform::peer::Frame::decode(oneMore).has_value());
    peertest::PingFlood strangers(port, model->multiPeerManager().serviceType());
    strangers.reopen();
    peertest::pumpFor(*clock, 500ms);
    const auto flood = strangers.floodFor(5000, heapInUse);
    EXPECT_GT(flood.bursts, 7 * 4);
    EXPECT_LT(flood.mostGrowth, 8 * 1024 * 1024);
    // The invitation before the user was held all along.
    EXPECT_TRUE(model->hasPendingInvitation());
}

} // namespace

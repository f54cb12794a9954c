// Raw peers on real sockets against a transfer window, on a virtual clock: an identity is a
// claim anyone can copy from a beacon, so one heard from two places is neither connected to nor
// let in, no address fills the list, and no stranger keeps a real peer's invitation from the user.
#include "PeerTestSupport.h"

#include "peerkit/MediaTransferViewModel.h"

#include "platform/peer/Browser.h"
#include "platform/peer/Frame.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using peerkit::ConnectionStatus;
using peerkit::MediaTransferViewModel;
using platform::peer::Frame;
using platform::peer::PeerID;

const QHostAddress here(u"127.0.0.1"_s);
const QHostAddress elsewhere(u"127.0.0.2"_s);
const QHostAddress thirdPlace(u"127.0.0.3"_s);

class Library : public peerkit::MissingMediaManager {
public:
    void getMissingMedia(std::function<void()> done) override {
        if (done) done();
    }
    void receiveResource(const QString&, const QString& path, std::function<void()> onSuccess,
                         std::function<void()>) override {
        QFile::remove(path);
        onSuccess();
    }
};

class NoActivity : public platform::peer::ProcessActivity {
public:
    std::unique_ptr<Token> begin(const QString&) override { return std::make_unique<Token>(); }
};

// Beacons from one address, as any device there may send them.
class Beacons {
public:
    explicit Beacons(const QHostAddress& from) { socket_.bind(from); }
    void send(const PeerID& peer, quint16 port, const QString& service,
              const QList<QHostAddress>& addresses = {}) {
        platform::peer::Beacon beacon;
        beacon.service = service;
        beacon.instance = peer.instance();
        beacon.name = peer.displayName();
        beacon.port = port;
        beacon.addresses = addresses;
        socket_.writeDatagram(beacon.encoded(), QHostAddress(u"127.255.255.255"_s),
                              platform::peer::network::beaconPort());
    }

private:
    QUdpSocket socket_;
};

class ContestedIdentity : public ::testing::Test {
protected:
    ContestedIdentity() {
        peertest::useLoopbackNetwork();
        model = std::make_unique<MediaTransferViewModel>(
            u"Lumetra Linux"_s, peertest::uniqueService(), std::make_unique<Library>(),
            MediaTransferViewModel::Environment{clock, std::make_shared<NoActivity>()});
        service = model->multiPeerManager().serviceType();
        // The user answers what the test says, and the test sees every invitation shown.
        QObject::connect(
            model.get(), &MediaTransferViewModel::showingIncomingInvitationChanged, [this] {
                if (!model->showingIncomingInvitation()) return;
                shown << std::pair(model->incomingInvitationPeerName(), clock->uptime());
                if (!answer) return;
                model->setShowingIncomingInvitation(false);
                model->respondToInvitation(answer(model->incomingInvitationPeerName()));
            });
        port = peertest::sessionPort(*clock, model->multiPeerManager().peerID(),
                                     [&] { model->startMultipeer(); });
        EXPECT_TRUE(realServer.listen(QHostAddress::LocalHost));
        EXPECT_TRUE(strangerServer.listen(elsewhere));
    }

    bool pumpUntil(const std::function<bool()>& done) { return peertest::pumpUntil(*clock, done); }

    // Runs the clock for that long while the real peer beacons every second and, if told, the
    // stranger every 50 ms.
    void run(std::chrono::milliseconds span, const std::function<void()>& stranger = {}) {
        for (auto passed = 0ms; passed < span; passed += 50ms) {
            if (clock->uptime() - lastRealBeacon >= 1s) {
                realBeacons.send(real, realServer.serverPort(), service);
                lastRealBeacon = clock->uptime();
            }
            if (stranger) stranger();
            peertest::pumpFor(*clock, 50ms);
        }
    }

    std::optional<peerkit::RemoteMediaLibrary> row(const PeerID& peer) const {
        for (const peerkit::RemoteMediaLibrary& library : model->remoteLibraries())
            if (library.id == peer) return library;
        return std::nullopt;
    }

    // Connect on the peer's row: whether a connection reached the real peer's port, and none
    // the stranger's.
    bool connectReachesOnlyTheRealPeer() {
        model->connect(*row(real));
        const bool reached = pumpUntil([&] { return realServer.hasPendingConnections(); });
        delete realServer.nextPendingConnection();
        return reached && !strangerServer.hasPendingConnections();
    }

    // Opens the link from the address, says hello as the link's peer and invites; the answer.
    std::optional<bool> invite(peertest::RawLink& link, const QHostAddress& from = here) {
        link.socket.bind(from);
        if (!link.open(port)) return std::nullopt;
        link.invite(service);
        std::optional<bool> answered;
        link.receives(*clock, [&](const Frame& frame) {
            if (frame.type == Frame::Type::InviteReply) answered = frame.accept;
            return answered.has_value();
        });
        return answered;
    }

    std::shared_ptr<platform::peer::VirtualClock> clock = platform::peer::VirtualClock::create();
    std::unique_ptr<MediaTransferViewModel> model;
    QString service;
    quint16 port = 0;
    const PeerID real{u"Lumetra Linux 5F289AF4"_s};
    QTcpServer realServer, strangerServer;
    Beacons realBeacons{here};
    std::chrono::milliseconds lastRealBeacon{-1000'000};
    // Every invitation shown to the user, with the time it was shown.
    QList<std::pair<QString, std::chrono::milliseconds>> shown;
    // The user's answer to an invitation shown; none leaves it open.
    std::function<bool(const QString& name)> answer = [](const QString&) { return true; };
};

// A stranger elsewhere beacons the real identity at its own port, 20 times a second: before the
// real peer is heard, across the window's restart of browsing, after 70 fresh identities from
// its address, or for 70 s (past the age at which the window prunes a row). The row stays the
// real peer's and says the identity is claimed by two devices, and Connect reaches nobody; once
// the stranger fell silent, Connect reaches the real peer.
TEST_F(ContestedIdentity, ACopiedIdentityIsContestedAndConnectReachesNobody) {
    ASSERT_NE(port, 0);
    enum class When {
        BeforeTheRealPeer,
        AcrossABrowseRestart,
        AfterAFloodFromItsAddress,
        ForSeventySeconds
    };
    for (const When when : {When::BeforeTheRealPeer, When::AcrossABrowseRestart,
                            When::AfterAFloodFromItsAddress, When::ForSeventySeconds}) {
        SCOPED_TRACE(int(when));
        Beacons strangerBeacons(elsewhere);
        const auto stranger = [&] {
            strangerBeacons.send(real, strangerServer.serverPort(), service);
        };
        if (when == When::BeforeTheRealPeer) {
            stranger();
            ASSERT_TRUE(pumpUntil([&] { return row(real).has_value(); }));
        } else {
            run(2s);
            ASSERT_TRUE(row(real));
        }
        if (when == When::AcrossABrowseRestart) run(30s); // the restart loop's pass
        if (when == When::AfterAFloodFromItsAddress)
            for (int i = 0; i < 70; ++i) {
                strangerBeacons.send(PeerID(u"Spoof %1"_s.arg(i)), strangerServer.serverPort(),
                                     service);
                peertest::pumpFor(*clock, 10ms);
            }
        if (when == When::ForSeventySeconds) run(67s, stranger);
        run(3s, stranger);
        ASSERT_TRUE(row(real));
        EXPECT_TRUE(row(real)->contested);
        EXPECT_EQ(row(real)->label, real.displayName());
        model->connect(*row(real));
        EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Standby);
        run(1s, stranger);
        EXPECT_FALSE(realServer.hasPendingConnections());
        EXPECT_FALSE(strangerServer.hasPendingConnections());

        run(platform::peer::Browser::contestQuiet + 1s);
        ASSERT_TRUE(row(real));
        EXPECT_FALSE(row(real)->contested);
        EXPECT_TRUE(connectReachesOnlyTheRealPeer());
        model->resetAndRefresh();
        ASSERT_TRUE(
            pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Standby; }));
        run(4s); // the next case starts from a window that lost every peer
    }
}

// One device heard on two of its interfaces lists both addresses in its beacons: it is one
// peer, and Connect reaches it. A stranger at a third address copying its beacon, addresses and
// all, contests it.
TEST_F(ContestedIdentity, OneDeviceOnTwoInterfacesIsToldFromTwoClaimants) {
    ASSERT_NE(port, 0);
    Beacons second(elsewhere), stranger(thirdPlace);
    const QList<QHostAddress> interfaces{here, elsewhere};
    const auto bothInterfaces = [&] {
        realBeacons.send(real, realServer.serverPort(), service, interfaces);
        second.send(real, realServer.serverPort(), service, interfaces);
    };
    run(3s, bothInterfaces);
    ASSERT_TRUE(row(real));
    EXPECT_FALSE(row(real)->contested);
    EXPECT_TRUE(connectReachesOnlyTheRealPeer());
    model->resetAndRefresh();
    ASSERT_TRUE(pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Standby; }));

    run(2s, [&] {
        bothInterfaces();
        stranger.send(real, realServer.serverPort(), service, {here, elsewhere, thirdPlace});
    });
    ASSERT_TRUE(row(real));
    EXPECT_TRUE(row(real)->contested);
}

// A stranger elsewhere says hello with the real identity and invites before the real peer does:
// refused unseen, though the user accepts every invitation. The real peer's own invitation is
// refused while the claim is fresh and let in once the stranger fell silent.
TEST_F(ContestedIdentity, AnInvitationUnderACopiedIdentityIsRefused) {
    ASSERT_NE(port, 0);
    run(2s);
    ASSERT_TRUE(row(real));
    peertest::RawLink stranger;
    stranger.me = real;
    EXPECT_EQ(invite(stranger, elsewhere), false);
    EXPECT_TRUE(shown.isEmpty());
    run(1s);
    EXPECT_TRUE(row(real)->contested);
    peertest::RawLink early;
    early.me = real;
    EXPECT_EQ(invite(early), false);
    EXPECT_TRUE(shown.isEmpty());

    run(platform::peer::Browser::contestQuiet + 1s);
    EXPECT_FALSE(row(real)->contested);
    peertest::RawLink later;
    later.me = real;
    EXPECT_EQ(invite(later), true);
    ASSERT_TRUE(
        pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Connected; }));
    EXPECT_EQ(model->connectedRemote()->id, real);
    EXPECT_EQ(stranger.socket.state(), QAbstractSocket::UnconnectedState);
}

// The alert of an invitation whose identity becomes contested while it is shown is withdrawn and
// the invitation refused: Accept cannot let in whichever claimant it was.
TEST_F(ContestedIdentity, AnInvitationShownIsWithdrawnWhenItsIdentityBecomesContested) {
    ASSERT_NE(port, 0);
    answer = nullptr;
    run(2s);
    peertest::RawLink link;
    link.me = real;
    ASSERT_TRUE(link.open(port));
    link.invite(service);
    ASSERT_TRUE(pumpUntil([&] { return model->hasPendingInvitation(); }));
    Beacons strangerBeacons(elsewhere);
    run(1s, [&] { strangerBeacons.send(real, strangerServer.serverPort(), service); });
    EXPECT_FALSE(model->hasPendingInvitation());
    EXPECT_TRUE(link.receives(*clock, [](const Frame& frame) {
        return frame.type == Frame::Type::InviteReply && !frame.accept;
    }));
    model->acceptInvitation();
    run(1s);
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Standby);
}

// A stranger elsewhere invites under ever new identities, again as soon as each of its links is
// closed, for 60 s; the user declines what it shows of it. A real peer that invites meanwhile
// is shown within 5 s, and the stranger's invitations are shown once.
TEST_F(ContestedIdentity, AStrangerReinvitingNeverKeepsARealPeerFromTheUser) {
    ASSERT_NE(port, 0);
    const QString strangerName = u"Lumetra Linux"_s;
    answer = [&](const QString& name) { return !name.startsWith(strangerName + u" ("_s); };
    std::vector<std::unique_ptr<peertest::RawLink>> strangers(4);
    const auto reinvite = [&] {
        for (auto& link : strangers)
            if (!link || link->socket.state() == QAbstractSocket::UnconnectedState) {
                link = std::make_unique<peertest::RawLink>();
                link->me = PeerID(strangerName);
                link->socket.bind(elsewhere);
                if (link->open(port)) link->invite(service);
            }
    };
    peertest::RawLink realLink;
    realLink.me = real;
    std::chrono::milliseconds invited{0};
    for (auto passed = 0ms; passed < 60s; passed += 50ms) {
        reinvite();
        if (passed == 20s) {
            ASSERT_TRUE(realLink.open(port));
            realLink.invite(service);
            invited = clock->uptime();
        }
        peertest::pumpFor(*clock, 50ms);
    }
    const auto realShown = std::find_if(shown.begin(), shown.end(), [&](const auto& entry) {
        return entry.first.startsWith(real.displayName());
    });
    ASSERT_NE(realShown, shown.end());
    EXPECT_LE(realShown->second - invited, 5s);
    // The stranger's first invitation; the user's decline keeps the rest from the user.
    EXPECT_EQ(realShown - shown.begin(), 1);
    EXPECT_TRUE(realLink.received(
        [](const Frame& frame) { return frame.type == Frame::Type::InviteReply && frame.accept; }));
}

// While a peer is connected, 70 fresh identities beacon from one address, elsewhere or the
// connected peer's own: its row stays, connected.
TEST_F(ContestedIdentity, AFloodOfIdentitiesLeavesAConnectedPeerListedAndConnected) {
    ASSERT_NE(port, 0);
    for (const QHostAddress& from : {elsewhere, here}) {
        SCOPED_TRACE(from.toString().toStdString());
        run(2s);
        peertest::RawLink link;
        link.me = real;
        ASSERT_EQ(invite(link), true);
        ASSERT_TRUE(
            pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Connected; }));
        Beacons flood(from);
        for (int i = 0; i < 70; ++i) {
            flood.send(PeerID(u"Spoof %1"_s.arg(i)), 9, service);
            peertest::pumpFor(*clock, 10ms);
        }
        run(1s);
        ASSERT_TRUE(row(real));
        EXPECT_TRUE(model->remoteIsConnected(*row(real)));
        EXPECT_EQ(model->connectedRemote()->id, real);
        EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Connected);
        model->disconnect();
        ASSERT_TRUE(
            pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Standby; }));
    }
}

} // namespace

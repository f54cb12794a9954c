// Raw peers on real sockets against a transfer window, on a virtual clock: an identity is a
// claim anyone can copy from a beacon, so one heard from two places is neither connected to nor
// let in, no address fills the list, and no stranger keeps a real peer's invitation from the user.
#include "ContestedIdentityFixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace {

using namespace contested;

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

// A stranger beacons the real identity at one port from several addresses, each beacon listing
// them all as one device on many interfaces would, before the real peer is heard or after it.
// The real peer's place is never pushed out: while both are heard the identity is contested, and
// neither Connect nor the stranger's invitation under it reaches anyone; once the stranger fell
// silent, Connect reaches the real peer.
TEST_F(ContestedIdentity, ACopyFromManyAddressesNeverPushesOutTheRealPeer) {
    ASSERT_NE(port, 0);
    struct Case {
        bool strangerFirst;
        int addresses;
    };
    for (const Case c : {Case{false, 3}, Case{false, 4}, Case{true, 4}, Case{false, 6}}) {
        SCOPED_TRACE(testing::Message()
                     << "stranger first " << c.strangerFirst << ", addresses " << c.addresses);
        const QList<QHostAddress> theirs = strangerAddresses(c.addresses);
        std::vector<std::unique_ptr<Beacons>> senders;
        for (const QHostAddress& address : theirs)
            senders.push_back(std::make_unique<Beacons>(address));
        const auto stranger = [&] {
            for (auto& sender : senders)
                sender->send(real, strangerServer.serverPort(), service, theirs);
        };
        if (c.strangerFirst) {
            for (auto passed = 0ms; passed < 2s; passed += 50ms) {
                stranger();
                peertest::pumpFor(*clock, 50ms);
            }
            ASSERT_TRUE(row(real));
            // Heard alone, a copy cannot be told from the real peer.
            EXPECT_FALSE(row(real)->contested);
        } else {
            run(2s);
        }
        run(3s, stranger);
        ASSERT_TRUE(row(real));
        EXPECT_TRUE(row(real)->contested);
        model->connect(*row(real));
        EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Standby);
        peertest::RawLink copy;
        copy.me = real;
        EXPECT_EQ(invite(copy, theirs.last()), false);
        run(1s, stranger);
        EXPECT_TRUE(row(real)->contested);
        EXPECT_FALSE(realServer.hasPendingConnections());
        EXPECT_FALSE(strangerServer.hasPendingConnections());
        EXPECT_TRUE(shown.isEmpty());

        // The real peer's row stays all along while the stranger's claims age.
        for (auto passed = 0ms; passed <= platform::peer::Browser::contestQuiet; passed += 1s) {
            run(1s);
            ASSERT_TRUE(row(real)) << passed.count();
        }
        EXPECT_FALSE(row(real)->contested);
        EXPECT_TRUE(connectReachesOnlyTheRealPeer());
        ASSERT_TRUE(
            pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Standby; }));
        // The next case starts from a window that heard nobody for long.
        peertest::pumpFor(*clock, platform::peer::Browser::contestQuiet + 1s);
        ASSERT_FALSE(row(real));
    }
}

// A stranger beacons the real identity under another name from two addresses, as one device,
// before the real peer is heard: its name is the row's. While both are heard the row keeps it;
// once the stranger fell silent the row shows the real peer's name, and follows it when the real
// peer is renamed.
TEST_F(ContestedIdentity, ARowShowsTheNameOfThePlaceInUse) {
    ASSERT_NE(port, 0);
    const QList<QHostAddress> theirs = strangerAddresses(2);
    Beacons first(theirs[0]), second(theirs[1]);
    const PeerID impostor(real.instance(), u"Impostor"_s);
    const auto stranger = [&] {
        first.send(impostor, strangerServer.serverPort(), service, theirs);
        second.send(impostor, strangerServer.serverPort(), service, theirs);
    };
    stranger();
    ASSERT_TRUE(pumpUntil([&] { return row(real).has_value(); }));
    EXPECT_EQ(row(real)->label, u"Impostor"_s);
    run(3s, stranger);
    EXPECT_TRUE(row(real)->contested);
    EXPECT_EQ(row(real)->label, u"Impostor"_s);
    run(platform::peer::Browser::contestQuiet + 1s);
    EXPECT_FALSE(row(real)->contested);
    EXPECT_EQ(row(real)->label, real.displayName());

    const PeerID renamed(real.instance(), u"Lumetra Linux 5F289AF4 (office)"_s);
    Beacons realAgain(here);
    realAgain.send(renamed, realServer.serverPort(), service);
    EXPECT_TRUE(pumpUntil([&] { return row(real)->label == renamed.displayName(); }));
}

// One device heard on two of its interfaces lists both addresses in its beacons: it is one
// peer, and Connect reaches it. A stranger at a third address copying its beacon, addresses and
// all, contests it.
TEST_F(ContestedIdentity, OneDeviceOnTwoInterfacesIsToldFromTwoClaimants) {
    ASSERT_NE(port, 0);
    Beacons second(elsewhere), stranger(thirdPlace);
    realInterfaces = {here, elsewhere};
    const auto bothInterfaces = [&] {
        realBeacons.send(real, realServer.serverPort(), service, realInterfaces);
        second.send(real, realServer.serverPort(), service, realInterfaces);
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

// Strangers at two addresses beacon the real identity at the real peer's port, listing the real
// address with theirs, and one of them sends beacons from the real peer's own address listing
// them too (as a raw socket on a network can): the real peer's place is heard with two address
// lists, so the identity is contested and Connect reaches nobody. Once the forger fell silent,
// Connect reaches the real peer.
TEST_F(ContestedIdentity, AForgedAddressListCannotJoinAStrangerToTheRealPeer) {
    ASSERT_NE(port, 0);
    const QList<QHostAddress> theirs = strangerAddresses(2);
    const QList<QHostAddress> joined{here, theirs[0], theirs[1]};
    std::vector<std::unique_ptr<QTcpServer>> strangersAtTheRealPort;
    for (const QHostAddress& address : theirs) {
        strangersAtTheRealPort.push_back(std::make_unique<QTcpServer>());
        ASSERT_TRUE(strangersAtTheRealPort.back()->listen(address, realServer.serverPort()));
    }
    Beacons fromTheRealAddress(here), first(theirs[0]), second(theirs[1]);
    const auto forger = [&] {
        for (Beacons* beacons : {&fromTheRealAddress, &first, &second})
            beacons->send(real, realServer.serverPort(), service, joined);
    };
    realInterfaces = {here};
    run(2s);
    run(3s, forger);
    ASSERT_TRUE(row(real));
    EXPECT_TRUE(row(real)->contested);
    model->connect(*row(real));
    run(1s, forger);
    EXPECT_FALSE(realServer.hasPendingConnections());
    for (const auto& server : strangersAtTheRealPort)
        EXPECT_FALSE(server->hasPendingConnections());

    // The real peer's next beacon changes the list back: the quiet counts from there.
    run(platform::peer::Browser::contestQuiet + 2s);
    EXPECT_FALSE(row(real)->contested);
    EXPECT_TRUE(connectReachesOnlyTheRealPeer());
    for (const auto& server : strangersAtTheRealPort)
        EXPECT_FALSE(server->hasPendingConnections());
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
    answer = [&](const QString& name) {
        return !peertest::read(name).startsWith(strangerName + u" ("_s);
    };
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
        return peertest::read(entry.first).startsWith(real.displayName());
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

// On the real clock: strangers at two addresses beacon the real identity at their own port for
// three seconds while the real peer beacons every second. The identity is contested until the
// strangers have been quiet for the whole contest quiet, and no longer than a few seconds more;
// then Connect reaches the real peer and neither stranger.
TEST(ContestedIdentityOnTheRealClock, TheContestEndsAfterTheQuiet) {
    peertest::useLoopbackNetwork();
    MediaTransferViewModel model(
        u"Lumetra Linux"_s, peertest::uniqueService(), std::make_unique<Library>(),
        MediaTransferViewModel::Environment{platform::peer::Clock::system(),
                                            std::make_shared<NoActivity>()});
    const QString service = model.multiPeerManager().serviceType();
    model.startMultipeer();
    const PeerID real(u"Lumetra Linux 5F289AF4"_s);
    QTcpServer realServer, strangerServer;
    ASSERT_TRUE(realServer.listen(here));
    ASSERT_TRUE(strangerServer.listen(QHostAddress::AnyIPv4));
    const auto row = [&]() -> std::optional<peerkit::RemoteMediaLibrary> {
        for (const peerkit::RemoteMediaLibrary& library : model.remoteLibraries())
            if (library.id == real) return library;
        return std::nullopt;
    };
    Beacons realBeacons(here);
    QTimer beating;
    QObject::connect(&beating, &QTimer::timeout,
                     [&] { realBeacons.send(real, realServer.serverPort(), service); });
    beating.start(1000);
    realBeacons.send(real, realServer.serverPort(), service);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row().has_value(); }, 10000));

    const QList<QHostAddress> theirs = strangerAddresses(2);
    Beacons first(theirs[0]), second(theirs[1]);
    QElapsedTimer copying;
    copying.start();
    QElapsedTimer sinceLast;
    while (copying.elapsed() < 3000) {
        first.send(real, strangerServer.serverPort(), service);
        second.send(real, strangerServer.serverPort(), service);
        sinceLast.start();
        QTest::qWait(50);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return row() && row()->contested; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row() && !row()->contested; }, 30000));
    EXPECT_GE(sinceLast.elapsed(), platform::peer::Browser::contestQuiet.count());
    EXPECT_LT(sinceLast.elapsed(), platform::peer::Browser::contestQuiet.count() + 10000);

    model.connect(*row());
    EXPECT_TRUE(QTest::qWaitFor([&] { return realServer.hasPendingConnections(); }, 10000));
    EXPECT_FALSE(strangerServer.hasPendingConnections());
    delete realServer.nextPendingConnection();
    model.stopMultipeer();
}

} // namespace

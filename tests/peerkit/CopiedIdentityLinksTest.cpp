// Raw peers on real sockets against a transfer window, on a virtual clock: a hello and a link
// claim an identity as a beacon does, a link under a contested identity stores nothing, and the
// queue of invitations lets a real peer's through whatever strangers at several addresses do.
#include "ContestedIdentityFixture.h"

namespace {

using namespace contested;

// A stranger's listening side: each link the window opens to it is taken as a raw link, which
// the test answers as the identity the stranger copied.
class CopyServer : public QTcpServer {
public:
    explicit CopyServer(PeerID copied)
        : copied_(std::move(copied)) {}
    std::unique_ptr<peertest::RawLink> link;

protected:
    void incomingConnection(qintptr descriptor) override {
        link = std::make_unique<peertest::RawLink>();
        link->me = copied_;
        link->socket.setSocketDescriptor(descriptor);
    }

private:
    PeerID copied_;
};

class CopiedIdentityLinks : public ContestedIdentity {
protected:
    bool connected() {
        return pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Connected; });
    }
    bool standby() {
        return pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Standby; });
    }
    // The window asks the link for the file it lacks; the link sends it.
    bool fetchFrom(peertest::RawLink& link, const QString& uuid) {
        model->startTransfer();
        if (!link.receives(*clock,
                           [](const Frame& frame) { return frame.type == Frame::Type::Data; }))
            return false;
        link.sendFile(1, uuid, "%PDF from " + link.socket.localAddress().toString().toUtf8());
        return true;
    }
};

// Strangers at two addresses invite under the real identity before the window heard any beacon
// of it, and the user takes a while to answer. The first is shown, the only claimant so far; the
// real peer's beacons then contest the identity, and its alert is withdrawn and refused. The
// second, sent meanwhile, is refused unseen. Once the strangers' hellos are old, the real peer's
// own invitation is let in.
TEST_F(CopiedIdentityLinks, AHelloBeforeTheFirstBeaconIsAClaimant) {
    ASSERT_NE(port, 0);
    answer = nullptr;
    const QList<QHostAddress> theirs = strangerAddresses(2);
    peertest::RawLink first;
    first.me = real;
    first.socket.bind(theirs[0]);
    ASSERT_TRUE(first.open(port));
    first.invite(service);
    ASSERT_TRUE(pumpUntil([&] { return model->hasPendingInvitation(); }));

    run(2s);
    EXPECT_TRUE(row(real)->contested);
    EXPECT_FALSE(model->hasPendingInvitation());
    EXPECT_TRUE(first.receives(*clock, [](const Frame& frame) {
        return frame.type == Frame::Type::InviteReply && !frame.accept;
    }));
    model->acceptInvitation();
    peertest::RawLink second;
    second.me = real;
    EXPECT_EQ(invite(second, theirs[1]), false);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(model->connectionStatus(), ConnectionStatus::Standby);

    run(platform::peer::Browser::contestQuiet + 1s);
    EXPECT_FALSE(row(real)->contested);
    answer = [](const QString&) { return true; };
    peertest::RawLink own;
    own.me = real;
    EXPECT_EQ(invite(own), true);
    ASSERT_TRUE(connected());
    EXPECT_EQ(model->connectedRemote()->id, real);
}

// A copy let in while the real peer was silent: the user connected to the copy, which beaconed
// from two addresses as one device, or accepted its invitation from a third. Once the real peer
// beacons again the row says the identity is claimed by two devices for as long as the link
// lives, the file the copy sends is not stored, and the real peer's own invitation is answered
// (no), not dropped. After Disconnect and the quiet, the real peer is let in and its file stored.
TEST_F(CopiedIdentityLinks, ALinkToACopyStoresNothingWhileTheRealPeerIsHeard) {
    ASSERT_NE(port, 0);
    const QString uuid = u"0A1B2C3D-0000-4000-8000-00000000000A"_s;
    enum class LetIn { ByConnect, ByAccept };
    for (const LetIn how : {LetIn::ByConnect, LetIn::ByAccept}) {
        SCOPED_TRACE(int(how));
        library->lacking = {peerkit::MissingMedia{uuid, u"pdf"_s}};
        library->stored.clear();
        library->getMissingMedia({});
        CopyServer copyServer(real);
        ASSERT_TRUE(copyServer.listen(QHostAddress::AnyIPv4));
        peertest::RawLink invitingCopy;
        invitingCopy.me = real;
        peertest::RawLink* copy = nullptr;
        if (how == LetIn::ByConnect) {
            const QList<QHostAddress> theirs = strangerAddresses(2);
            Beacons first(theirs[0]), second(theirs[1]);
            for (auto passed = 0ms; passed < 2s; passed += 50ms) {
                first.send(real, copyServer.serverPort(), service, theirs);
                second.send(real, copyServer.serverPort(), service, theirs);
                peertest::pumpFor(*clock, 50ms);
            }
            ASSERT_TRUE(row(real));
            model->connect(*row(real));
            ASSERT_TRUE(pumpUntil([&] {
                return copyServer.link && copyServer.link->received([](const Frame& frame) {
                    return frame.type == Frame::Type::Invite;
                });
            }));
            copy = copyServer.link.get();
            copy->accept(service);
        } else {
            EXPECT_EQ(invite(invitingCopy, thirdPlace), true);
            copy = &invitingCopy;
        }
        ASSERT_TRUE(connected());
        // The copy keeps its link alive.
        auto lastPing = clock->uptime();
        const auto pinging = [&] {
            if (clock->uptime() - lastPing < 1s) return;
            copy->send(Frame::of(Frame::Type::Ping));
            lastPing = clock->uptime();
        };

        run(2s, pinging);
        ASSERT_TRUE(row(real));
        EXPECT_TRUE(row(real)->contested);
        ASSERT_TRUE(fetchFrom(*copy, uuid));
        // The run ends with the file refused.
        EXPECT_TRUE(connected());
        peertest::RawLink own;
        own.me = real;
        EXPECT_EQ(invite(own), false);
        run(platform::peer::Browser::contestQuiet + 2s, pinging);
        EXPECT_TRUE(row(real)->contested);
        EXPECT_TRUE(library->stored.isEmpty());

        model->disconnect();
        ASSERT_TRUE(standby());
        run(platform::peer::Browser::contestQuiet + 1s);
        ASSERT_TRUE(row(real));
        EXPECT_FALSE(row(real)->contested);
        peertest::RawLink later;
        later.me = real;
        EXPECT_EQ(invite(later), true);
        ASSERT_TRUE(connected());
        ASSERT_TRUE(fetchFrom(later, uuid));
        EXPECT_TRUE(pumpUntil([&] { return library->stored == QStringList{uuid}; }));
        model->disconnect();
        ASSERT_TRUE(standby());
        peertest::pumpFor(*clock, platform::peer::Browser::contestQuiet + 1s);
    }
}

// Strangers at several addresses keep four invitations open each under fresh identities,
// reopening each one that ended every second, and the user answers each alert after five
// seconds, declining the strangers'. The real peer, beaconing, invites while the queue is full:
// its invitation gets in and is the next one shown.
TEST_F(CopiedIdentityLinks, ARealPeersInvitationGetsThroughAFullQueue) {
    ASSERT_NE(port, 0);
    const QString strangerName = u"Lumetra Linux"_s;
    answer = [&](const QString& name) {
        return !peertest::read(name).startsWith(strangerName + u" ("_s);
    };
    answerDelay = 5s;
    for (const int addresses : {2, 8}) {
        SCOPED_TRACE(addresses);
        shown.clear();
        const QList<QHostAddress> theirs = strangerAddresses(addresses);
        std::vector<std::unique_ptr<peertest::RawLink>> strangers(4 * theirs.size());
        const auto reinvite = [&] {
            for (std::size_t i = 0; i < strangers.size(); ++i) {
                auto& link = strangers[i];
                if (link && link->socket.state() != QAbstractSocket::UnconnectedState) continue;
                link = std::make_unique<peertest::RawLink>();
                link->me = PeerID(strangerName);
                link->socket.bind(theirs[qsizetype(i) % theirs.size()]);
                if (link->open(port)) link->invite(service);
            }
        };
        for (auto passed = 0ms; passed < 8s; passed += 1s) {
            reinvite();
            run(1s);
        }
        peertest::RawLink realLink;
        realLink.me = real;
        ASSERT_TRUE(realLink.open(port));
        realLink.invite(service);
        const auto invited = clock->uptime();
        const qsizetype before = shown.size();
        run(1s);
        for (auto passed = 0ms; passed < 11s; passed += 1s) {
            reinvite();
            run(1s);
        }
        const auto realShown = std::find_if(shown.begin(), shown.end(), [&](const auto& entry) {
            return peertest::read(entry.first).startsWith(real.displayName());
        });
        ASSERT_NE(realShown, shown.end());
        EXPECT_LE(realShown->second - invited, 5s);
        EXPECT_EQ(realShown - shown.begin(), before);
        EXPECT_TRUE(realLink.received([](const Frame& frame) {
            return frame.type == Frame::Type::InviteReply && frame.accept;
        }));
        ASSERT_TRUE(connected());
        model->disconnect();
        ASSERT_TRUE(standby());
        strangers.clear();
        // The declines are held for a minute; the next case starts after them.
        run(peerkit::MultiPeerManager::declineMemory + 1s);
    }
}

// A real device beacons from one address and lists two more as its own. Strangers at those two
// invite under its identity; the user declines both. Only their addresses are held back: the
// real peer's own invitation is shown and let in.
TEST_F(CopiedIdentityLinks, DecliningAClaimantElsewhereHoldsBackOnlyItsAddress) {
    ASSERT_NE(port, 0);
    const QList<QHostAddress> theirs = strangerAddresses(2);
    realInterfaces = {here, theirs[0], theirs[1]};
    run(2s);
    ASSERT_TRUE(row(real));
    EXPECT_FALSE(row(real)->contested);
    answer = [](const QString&) { return false; };
    for (const QHostAddress& from : theirs) {
        peertest::RawLink copy;
        copy.me = real;
        EXPECT_EQ(invite(copy, from), false);
        run(1s);
    }
    EXPECT_EQ(shown.size(), 2);
    answer = [](const QString&) { return true; };
    peertest::RawLink own;
    own.me = real;
    EXPECT_EQ(invite(own), true);
    EXPECT_EQ(shown.size(), 3);
    ASSERT_TRUE(connected());
    // The addresses declined stay held back.
    peertest::RawLink again;
    again.me = PeerID(u"Lumetra Linux"_s);
    EXPECT_EQ(invite(again, theirs[1]), false);
    EXPECT_EQ(shown.size(), 3);
}

} // namespace

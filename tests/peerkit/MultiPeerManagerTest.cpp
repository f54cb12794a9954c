#include "PeerTestSupport.h"

#include "peerkit/MultiPeerManager.h"

#include "platform/peer/Beacon.h"
#include "platform/peer/Frame.h"
#include "platform/peer/PeerNetwork.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using peerkit::DiscoveryInfo;
using peerkit::MultiPeerManager;
using platform::peer::Beacon;
using platform::peer::Frame;
using platform::peer::PeerID;
using platform::peer::Progress;

Frame dataFrame(const QByteArray& bytes) {
    Frame frame = Frame::of(Frame::Type::Data);
    frame.bytes = bytes;
    return frame;
}

// Records every event; answers invitations as told.
class Recorder : public peerkit::MultiPeerManagerDelegate {
public:
    std::optional<DiscoveryInfo> discoveryInfo() override {
        return DiscoveryInfo{{QStringLiteral("deviceType"), QStringLiteral("Mac")}};
    }
    void foundPeer(MultiPeerManager&, const PeerID& peer,
                   const std::optional<DiscoveryInfo>& info) override {
        found << peer;
        lastInfo = info;
    }
    void lostPeer(MultiPeerManager&, const PeerID& peer) override { lost << peer; }
    void didReceiveInvitationFromPeer(MultiPeerManager&, const PeerID& peer,
                                      std::function<void(bool)> handler) override {
        invitations << peer;
        if (answer) handler(*answer);
    }
    void didConnect(const PeerID& peer) override { connected << peer; }
    void didDisconnect(const PeerID& peer) override { disconnected << peer; }
    void didSendMedia(MultiPeerManager&) override { ++sentMedia; }
    void didReceiveData(MultiPeerManager& manager, const QByteArray& data,
                        const PeerID& from) override {
        data_ << qMakePair(data, from);
        if (onData) onData(manager, from);
    }
    bool shouldReceiveResource(MultiPeerManager&, const QString& name, qint64,
                               const PeerID&) override {
        offered << name;
        return takeFiles;
    }
    void didStartReceivingResource(MultiPeerManager&, const QString& name, const PeerID&,
                                   std::shared_ptr<Progress> progress) override {
        started << name;
        QObject::connect(progress.get(), &Progress::changed,
                         [this, p = progress.get()] { fractions << p->fractionCompleted(); });
        progresses << progress;
    }
    void didFinishReceivingResource(MultiPeerManager&, const QString& name, const PeerID& from,
                                    const QString& path) override {
        finished << std::tuple(name, from, path);
    }
    void didFailReceivingResource(MultiPeerManager&, const QString& name, const PeerID&,
                                  const QString& reason) override {
        failed << qMakePair(name, reason);
    }

    std::optional<bool> answer;
    bool takeFiles = true;
    std::function<void(MultiPeerManager&, const PeerID&)> onData;
    QStringList offered;
    QList<PeerID> found, lost, invitations, connected, disconnected;
    std::optional<DiscoveryInfo> lastInfo;
    int sentMedia = 0;
    QList<QPair<QByteArray, PeerID>> data_;
    QStringList started;
    QList<double> fractions;
    QList<std::shared_ptr<Progress>> progresses;
    QList<std::tuple<QString, PeerID, QString>> finished;
    QList<QPair<QString, QString>> failed;
};

class TwoManagers : public ::testing::Test {
protected:
    TwoManagers() {
        peertest::useLoopbackNetwork();
        a.setDelegate(&ra);
        b.setDelegate(&rb);
    }
    ~TwoManagers() override {
        a.setDelegate(nullptr);
        b.setDelegate(nullptr);
    }

    bool pumpUntil(const std::function<bool()>& done, int realMilliseconds = 10000) {
        return peertest::pumpUntil(*clock, done, realMilliseconds);
    }

    // A browses and finds B, which advertises.
    void discover() {
        b.startAdvertising();
        a.startBrowsing();
        ASSERT_TRUE(pumpUntil([&] { return ra.found.contains(b.peerID()); }));
    }

    void connectPair() {
        discover();
        rb.answer = true;
        a.invite(b.peerID(), 30);
        ASSERT_TRUE(pumpUntil([&] { return !ra.connected.isEmpty() && !rb.connected.isEmpty(); }));
    }

    std::shared_ptr<platform::peer::VirtualClock> clock = platform::peer::VirtualClock::create();
    const QString service = peertest::uniqueService();
    MultiPeerManager a{QStringLiteral("Lumetra Mac"), service, clock};
    MultiPeerManager b{QStringLiteral("Lumetra Mac"), service, clock};
    Recorder ra, rb;
};

TEST_F(TwoManagers, HaveTheirOwnNames) {
    EXPECT_NE(a.displayName(), b.displayName());
    EXPECT_TRUE(a.displayName().startsWith(QStringLiteral("Lumetra Mac ")));
    EXPECT_EQ(a.displayName().size(), QStringLiteral("Lumetra Mac ").size() + 8);
    EXPECT_NE(a.peerID(), b.peerID());
}

TEST_F(TwoManagers, FindEachOtherAndLoseAPeerThatStops) {
    discover();
    EXPECT_EQ(ra.found.first().displayName(), b.displayName());
    ASSERT_TRUE(ra.lastInfo);
    EXPECT_EQ(ra.lastInfo->value(QStringLiteral("deviceType")), u"Mac");
    // B does not hear itself; once it browses too it finds A only when A advertises.
    b.startBrowsing();
    peertest::pumpFor(*clock, 1500ms);
    EXPECT_TRUE(rb.found.isEmpty());
    // Found once per browsing run; a goodbye loses the peer at once.
    EXPECT_EQ(ra.found.size(), 1);
    b.stopAdvertising();
    ASSERT_TRUE(pumpUntil([&] { return ra.lost.contains(b.peerID()); }, 3000));
    // A restarted browser reports the peer again.
    b.startAdvertising();
    a.stopBrowsing();
    a.startBrowsing();
    ASSERT_TRUE(pumpUntil([&] { return ra.found.size() == 2; }));
}

// A window that keeps no row of a peer (pruned, or never listed) leaves the browser's record of
// it the only one: the goodbye loses the peer at once and reads nothing the loss let go.
TEST_F(TwoManagers, LoseAPeerAtItsGoodbyeWhenNothingElseHoldsIt) {
    a.setDelegate(nullptr);
    b.startAdvertising();
    a.startBrowsing();
    ASSERT_TRUE(pumpUntil([&] { return a.hears(b.peerID()); }));
    peertest::pumpFor(*clock, 1500ms); // its found event gone by, and a beacon more heard
    ASSERT_TRUE(a.hears(b.peerID()));
    const auto said = clock->uptime();
    b.stopAdvertising();
    ASSERT_TRUE(pumpUntil([&] { return !a.hears(b.peerID()); }));
    EXPECT_LT(clock->uptime() - said, 3500ms); // the goodbye, not the silence after it
}

TEST_F(TwoManagers, LoseAPeerAfterSilence) {
    discover();
    // A peer whose beacons stop without a goodbye: on a clock that never moves, it sends one.
    auto still = platform::peer::VirtualClock::create();
    MultiPeerManager silent(QStringLiteral("Silent"), service, still);
    silent.startAdvertising(); // one beacon, never another: its clock does not move
    ASSERT_TRUE(pumpUntil([&] { return ra.found.contains(silent.peerID()); }));
    peertest::pumpFor(*clock, 3000ms);
    EXPECT_FALSE(ra.lost.contains(silent.peerID()));
    ASSERT_TRUE(pumpUntil([&] { return ra.lost.contains(silent.peerID()); }, 3000));
    EXPECT_FALSE(ra.lost.contains(b.peerID()));
}

TEST_F(TwoManagers, DeclinedAndExpiredInvitationsEndNotConnected) {
    discover();
    rb.answer = false;
    a.invite(b.peerID(), 30);
    ASSERT_TRUE(pumpUntil([&] { return !ra.disconnected.isEmpty(); }));
    EXPECT_EQ(rb.invitations.size(), 1);
    EXPECT_TRUE(ra.connected.isEmpty());
    EXPECT_TRUE(rb.connected.isEmpty());
    EXPECT_TRUE(a.connectedPeers().isEmpty());
    // A declined inviter is declined unseen for a while, by its identity and its address.
    a.invite(b.peerID(), 30);
    ASSERT_TRUE(pumpUntil([&] { return ra.disconnected.size() == 2; }));
    EXPECT_EQ(rb.invitations.size(), 1);
    // After it, left unanswered, the invitation runs out after its time-out.
    peertest::pumpFor(*clock, MultiPeerManager::declineMemory, 100ms);
    rb.answer.reset();
    a.invite(b.peerID(), 5);
    ASSERT_TRUE(pumpUntil([&] { return ra.disconnected.size() == 3; }));
    EXPECT_EQ(rb.invitations.size(), 2);
    EXPECT_TRUE(rb.connected.isEmpty());
}

TEST_F(TwoManagers, InvitationWithoutADelegateIsNeverAnswered) {
    discover();
    b.setDelegate(nullptr);
    a.invite(b.peerID(), 5);
    peertest::pumpFor(*clock, 4s, 100ms);
    EXPECT_TRUE(ra.disconnected.isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return !ra.disconnected.isEmpty(); }));
    EXPECT_TRUE(ra.connected.isEmpty());
    EXPECT_TRUE(b.connectedPeers().isEmpty());
}

TEST_F(TwoManagers, FilesGoToTheFirstPeerAndDataToAll) {
    connectPair();
    Recorder rc;
    MultiPeerManager c(QStringLiteral("Lumetra Mac"), service, clock);
    c.setDelegate(&rc);
    rc.answer = true;
    c.startAdvertising();
    ASSERT_TRUE(pumpUntil([&] { return ra.found.contains(c.peerID()); }));
    a.invite(c.peerID(), 30);
    ASSERT_TRUE(
        pumpUntil([&] { return a.connectedPeers().size() == 2 && !rc.connected.isEmpty(); }));
    EXPECT_EQ(a.connectedPeers(), (QList<PeerID>{b.peerID(), c.peerID()}));
    a.sendData("all");
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("one")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("one");
    file.close();
    a.sendFile(file.fileName(), QStringLiteral("ONE"));
    ASSERT_TRUE(
        pumpUntil([&] { return ra.sentMedia == 1 && !rb.data_.isEmpty() && !rc.data_.isEmpty(); }));
    EXPECT_EQ(rb.finished.size(), 1);
    EXPECT_TRUE(rc.finished.isEmpty());
    // One peer leaving keeps the session of the others.
    const platform::peer::Session* before = &a.session();
    b.disconnect();
    ASSERT_TRUE(pumpUntil([&] { return !ra.disconnected.isEmpty(); }));
    peertest::pumpFor(*clock, 200ms);
    EXPECT_EQ(&a.session(), before);
    EXPECT_EQ(a.connectedPeers(), QList<PeerID>{c.peerID()});
    c.setDelegate(nullptr);
}

TEST_F(TwoManagers, ExchangeDataAndAFileWithProgress) {
    connectPair();
    EXPECT_EQ(ra.connected, QList<PeerID>{b.peerID()});
    EXPECT_EQ(rb.connected, QList<PeerID>{a.peerID()});
    a.sendData("to b");
    b.sendData("to a", a.peerID());
    ASSERT_TRUE(pumpUntil([&] { return !ra.data_.isEmpty() && !rb.data_.isEmpty(); }));
    EXPECT_EQ(rb.data_.first(), qMakePair(QByteArray("to b"), a.peerID()));
    EXPECT_EQ(ra.data_.first(), qMakePair(QByteArray("to a"), b.peerID()));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("five.pdf"));
    QByteArray content(5 * 1000 * 1000, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    b.sendFile(path, QStringLiteral("NAME"));
    ASSERT_TRUE(pumpUntil([&] { return !ra.finished.isEmpty() && rb.sentMedia == 1; }, 30000));
    EXPECT_EQ(ra.started, QStringList{"NAME"});
    const auto& [name, from, received] = ra.finished.first();
    EXPECT_EQ(name, u"NAME");
    EXPECT_EQ(from, b.peerID());
    QFile got(received);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll() == content);
    EXPECT_EQ(got.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_EQ(QFileInfo(a.receiveFolder()).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::ExeOther),
              0);
    ASSERT_FALSE(ra.fractions.isEmpty());
    EXPECT_GT(ra.fractions.size(), 2);
    EXPECT_DOUBLE_EQ(ra.fractions.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(ra.fractions.begin(), ra.fractions.end()));
    EXPECT_TRUE(ra.failed.isEmpty());
}

// The beacon of a peer that does not exist, as anyone on the network can send one, from the
// address given.
PeerID spoof(const QString& service, const QString& name, const QHostAddress& to,
             const QHostAddress& from = QHostAddress(QHostAddress::LocalHost)) {
    Beacon beacon;
    beacon.service = service;
    beacon.instance = QUuid::createUuid();
    beacon.name = name;
    beacon.port = 9;
    QUdpSocket sender;
    sender.bind(from);
    sender.writeDatagram(beacon.encoded(), to, platform::peer::network::beaconPort());
    return PeerID(beacon.instance, name);
}

const QHostAddress loopbackBroadcast{QStringLiteral("127.255.255.255")};

// Each address holds a share of the list, and the list holds at most 64: a newcomer past its
// address's share pushes out that address's peer heard longest ago, and past the whole list the
// one heard longest ago of the addresses holding most. The peer being invited stays.
TEST_F(TwoManagers, KeepASharePerAddressAndAtMostSixtyFourPeers) {
    using platform::peer::Browser;
    a.startBrowsing();
    const auto spoofFrom = [&](int address, int count) {
        for (int i = 0; i < count; ++i) {
            const qsizetype before = ra.found.size();
            spoof(service, QStringLiteral("Spoof %1.%2").arg(address).arg(i), loopbackBroadcast,
                  QHostAddress(quint32(0x7f000000 + address)));
            ASSERT_TRUE(peertest::pumpUntil(
                *clock, [&] { return ra.found.size() == before + 1; }, 10000, 1ms));
        }
    };
    ASSERT_NO_FATAL_FAILURE(spoofFrom(1, Browser::maximumPeersPerAddress));
    a.invite(ra.found.first(), 30);
    ASSERT_NO_FATAL_FAILURE(spoofFrom(1, 4));
    peertest::pumpFor(*clock, 10ms, 1ms);
    EXPECT_EQ(ra.lost, (QList<PeerID>{ra.found[1], ra.found[2], ra.found[3], ra.found[4]}));
    for (int address = 2; address <= 4; ++address)
        ASSERT_NO_FATAL_FAILURE(spoofFrom(address, Browser::maximumPeersPerAddress));
    EXPECT_EQ(ra.lost.size(), 4);
    ASSERT_EQ(ra.found.size() - ra.lost.size(), Browser::maximumPeers);
    ASSERT_NO_FATAL_FAILURE(spoofFrom(5, 1));
    peertest::pumpFor(*clock, 10ms, 1ms);
    ASSERT_EQ(ra.lost.size(), 5);
    EXPECT_EQ(ra.lost.last(), ra.found[5]);
}

// Beacons waiting in a heap are read a few at a time, and the window's own timers get their
// turns in between: the application's event loop lets timers wait while other work is ready.
TEST_F(TwoManagers, LeaveTheTimersTheirTurnsWhileAFloodOfBeaconsIsRead) {
    a.startBrowsing();
    const int beacons = 150;
    for (int i = 0; i < beacons; ++i)
        spoof(service, QStringLiteral("Spoof %1").arg(i), loopbackBroadcast);
    QEventLoop loop;
    QTimer ticker;
    qsizetype foundAtLastTick = 0;
    qsizetype mostBetweenTicks = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        mostBetweenTicks = std::max(mostBetweenTicks, ra.found.size() - foundAtLastTick);
        foundAtLastTick = ra.found.size();
        if (foundAtLastTick == beacons) loop.quit();
    });
    ticker.start(0);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(ra.found.size(), beacons);
    // A turn reads sixteen; two turns in a row without a tick would still be fair.
    EXPECT_LE(mostBetweenTicks, 32);
}

TEST_F(TwoManagers, HearBeaconsAtTheBroadcastAddressOnly) {
    a.startBrowsing();
    spoof(service, QStringLiteral("Direct"), QHostAddress::LocalHost);
    peertest::pumpFor(*clock, 500ms);
    EXPECT_TRUE(ra.found.isEmpty());
    spoof(service, QStringLiteral("Broadcast"), loopbackBroadcast);
    ASSERT_TRUE(pumpUntil([&] { return !ra.found.isEmpty(); }));
    EXPECT_EQ(ra.found.first().displayName(), u"Broadcast");
}

TEST_F(TwoManagers, InviteAPeerRightAfterBrowsingRestarts) {
    discover();
    rb.answer = true;
    // The restart loop's pass: the browser keeps the peers it heard.
    a.restartBrowsing();
    a.invite(b.peerID(), 30);
    ASSERT_TRUE(pumpUntil([&] { return !ra.connected.isEmpty() && !rb.connected.isEmpty(); }));
}

TEST_F(TwoManagers, SendingWithoutPeersDoesNothing) {
    a.sendData("nobody");
    a.sendFile(QStringLiteral("/etc/hostname"), QStringLiteral("X"));
    peertest::pumpFor(*clock, 200ms);
    EXPECT_EQ(ra.sentMedia, 0);
}

TEST_F(TwoManagers, PartOnDisconnectWithAFreshSession) {
    connectPair();
    const platform::peer::Session* before = &a.session();
    a.disconnect();
    ASSERT_TRUE(
        pumpUntil([&] { return !ra.disconnected.isEmpty() && !rb.disconnected.isEmpty(); }));
    EXPECT_EQ(ra.disconnected, QList<PeerID>{b.peerID()});
    EXPECT_EQ(rb.disconnected, QList<PeerID>{a.peerID()});
    EXPECT_NE(&a.session(), before);
    EXPECT_TRUE(b.connectedPeers().isEmpty());
    // The pair can meet again in the new sessions.
    ra.connected.clear();
    rb.connected.clear();
    a.invite(b.peerID(), 30);
    ASSERT_TRUE(pumpUntil([&] { return !ra.connected.isEmpty() && !rb.connected.isEmpty(); }));
}

TEST_F(TwoManagers, StayConnectedWhileTalkingEvenWhenTooBusyToRead) {
    connectPair();
    // Pings keep a live pair together well past the silence limit.
    peertest::pumpFor(*clock, 40s, 200ms);
    EXPECT_TRUE(ra.disconnected.isEmpty());
    EXPECT_EQ(a.connectedPeers().size(), 1);
    // Time passing with no turn of the loop: each side's pings wait unread at the other, and
    // count as heard.
    clock->advance(21s);
    peertest::pumpFor(*clock, 1s, 200ms);
    EXPECT_TRUE(ra.disconnected.isEmpty());
    EXPECT_TRUE(rb.disconnected.isEmpty());
}

// A raw socket that plays the inviting peer, frame by frame.
class RawPeer : public TwoManagers {
public:
    void send(const Frame& frame) { link.send(frame); }

protected:
    void open() {
        const quint16 port =
            peertest::sessionPort(*clock, b.peerID(), [&] { b.startAdvertising(); });
        ASSERT_NE(port, 0);
        ASSERT_TRUE(link.open(port));
    }

    void handshake() { link.invite(service); }

    bool closedByPeer(int realMilliseconds = 5000) {
        return pumpUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                         realMilliseconds);
    }

    void connected() {
        rb.answer = true;
        open();
        handshake();
        ASSERT_TRUE(pumpUntil([&] { return !rb.connected.isEmpty(); }));
    }

    void begin(qint64 id, const QString& name, qint64 size) {
        Frame frame = Frame::of(Frame::Type::ResourceBegin);
        frame.id = id;
        frame.name = name;
        frame.size = size;
        send(frame);
    }

    void chunk(qint64 id, const QByteArray& bytes) {
        Frame frame = Frame::of(Frame::Type::ResourceChunk);
        frame.id = id;
        frame.bytes = bytes;
        send(frame);
    }

    void end(qint64 id) {
        Frame frame = Frame::of(Frame::Type::ResourceEnd);
        frame.id = id;
        send(frame);
    }

    // Reads B's frames until one of the type about the file arrives.
    bool receives(Frame::Type type, qint64 id) {
        return link.receives(
            *clock, [&](const Frame& frame) { return frame.type == type && frame.id == id; });
    }

    static int openFiles() {
        return int(QDir(QStringLiteral("/proc/self/fd"))
                       .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                       .size());
    }

    bool receiveFolderEmpty() const {
        return QDir(b.receiveFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty();
    }

    peertest::RawLink link;
    QTcpSocket& socket = link.socket;
};

TEST_F(RawPeer, GarbageIsDisconnectedAndNothingWritten) {
    rb.answer = true;
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"random bytes", QByteArray::fromHex("00000005ffffffffff")},
        {"oversized frame", QByteArray::fromHex("7fffffff") + QByteArray(64, 'x')},
        {"data before hello", dataFrame("x").encoded()},
        {"unknown frame", QByteArray::fromHex("00000008a16474797065637a7a7a")},
    };
    for (const auto& c : cases) {
        socket.abort();
        open();
        socket.write(c.bytes);
        EXPECT_TRUE(closedByPeer()) << c.name;
    }
    EXPECT_TRUE(rb.invitations.isEmpty());
    EXPECT_TRUE(rb.data_.isEmpty());
    EXPECT_TRUE(receiveFolderEmpty());
}

TEST_F(RawPeer, DataBeforeTheUserAcceptsIsDisconnected) {
    open();
    handshake();
    ASSERT_TRUE(pumpUntil([&] { return !rb.invitations.isEmpty(); }));
    Frame data = Frame::of(Frame::Type::Data);
    data.bytes = "early";
    send(data);
    EXPECT_TRUE(closedByPeer());
    EXPECT_TRUE(rb.data_.isEmpty());
}

TEST_F(RawPeer, NoHelloInTenSecondsIsClosed) {
    open();
    peertest::pumpFor(*clock, 9s);
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    peertest::pumpFor(*clock, 1500ms);
    EXPECT_TRUE(closedByPeer());
}

// A hello is small: a peer that announces a large frame before it is let in is cut off at
// once, before its bytes are read (while time stands still, so no deadline does it).
TEST_F(RawPeer, ALargeFrameBeforeTheHelloIsRefusedUnread) {
    rb.answer = true;
    open();
    QByteArray header(4, '\0');
    qToBigEndian<quint32>(quint32(platform::peer::maximumFrameSize), header.data());
    socket.write(header + QByteArray(1024, 'x'));
    QElapsedTimer waited;
    waited.start();
    while (socket.state() != QAbstractSocket::UnconnectedState && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(5);
    }
    EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(rb.invitations.isEmpty());
}

// A peer that sends nothing at all is told goodbye after the silence limit.
TEST_F(RawPeer, ASilentPeerIsToldGoodbye) {
    connected();
    peertest::pumpFor(*clock, 16s, 200ms);
    EXPECT_TRUE(receives(Frame::Type::Bye, 0));
    EXPECT_TRUE(pumpUntil([&] { return !rb.disconnected.isEmpty(); }));
}

// Frames that wait to be read were heard, however long this side was too busy to read them.
TEST_F(RawPeer, FramesWaitingToBeReadAreNotSilence) {
    connected();
    send(Frame::of(Frame::Type::Ping));
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    // B's loop does not run while its clock passes the silence limit (and a tick after it).
    clock->advance(21s);
    peertest::pumpFor(*clock, 200ms);
    EXPECT_TRUE(rb.disconnected.isEmpty());
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(RawPeer, BadFileFramesDeleteThePartialFile) {
    const struct {
        const char* name;
        std::function<void(RawPeer&)> after;
    } cases[] = {
        {"chunk past its size",
         [](RawPeer& t) {
             Frame chunk = Frame::of(Frame::Type::ResourceChunk);
             chunk.id = 1;
             chunk.bytes = QByteArray(20, 'x');
             t.send(chunk);
         }},
        {"chunk without begin",
         [](RawPeer& t) {
             Frame chunk = Frame::of(Frame::Type::ResourceChunk);
             chunk.id = 9;
             chunk.bytes = "x";
             t.send(chunk);
         }},
        {"end before the size",
         [](RawPeer& t) {
             Frame end = Frame::of(Frame::Type::ResourceEnd);
             end.id = 1;
             t.send(end);
         }},
    };
    rb.answer = true;
    for (const auto& c : cases) {
        socket.abort();
        rb.connected.clear();
        open();
        handshake();
        ASSERT_TRUE(pumpUntil([&] { return !rb.connected.isEmpty(); })) << c.name;
        Frame begin = Frame::of(Frame::Type::ResourceBegin);
        begin.id = 1;
        begin.name = QStringLiteral("PART");
        begin.size = 30;
        send(begin);
        Frame chunk = Frame::of(Frame::Type::ResourceChunk);
        chunk.id = 1;
        chunk.bytes = QByteArray(15, 'x');
        send(chunk);
        ASSERT_TRUE(pumpUntil([&] { return !receiveFolderEmpty(); })) << c.name;
        c.after(*this);
        EXPECT_TRUE(closedByPeer()) << c.name;
        ASSERT_TRUE(pumpUntil([&] { return receiveFolderEmpty(); })) << c.name;
    }
    EXPECT_TRUE(rb.finished.isEmpty());
    EXPECT_EQ(rb.failed.size(), 3);
}

TEST_F(RawPeer, FilesNotAskedForAreNeverWritten) {
    rb.takeFiles = false;
    connected();
    begin(1, QStringLiteral("NOT-ASKED"), 30);
    chunk(1, QByteArray(15, 'x'));
    ASSERT_TRUE(pumpUntil([&] { return !rb.offered.isEmpty(); }));
    peertest::pumpFor(*clock, 200ms);
    EXPECT_TRUE(receiveFolderEmpty());
    chunk(1, QByteArray(15, 'x'));
    end(1);
    // The end is answered with an abort, and the link stays up for the files that are asked for.
    ASSERT_TRUE(receives(Frame::Type::ResourceAbort, 1));
    EXPECT_TRUE(receiveFolderEmpty());
    EXPECT_TRUE(rb.started.isEmpty());
    EXPECT_TRUE(rb.failed.isEmpty());
    rb.takeFiles = true;
    begin(2, QStringLiteral("ASKED"), 3);
    chunk(2, "abc");
    end(2);
    ASSERT_TRUE(pumpUntil([&] { return rb.finished.size() == 1; }));
    EXPECT_EQ(std::get<0>(rb.finished.first()), u"ASKED");
}

TEST_F(RawPeer, AFileLargerThanTheFreeSpaceIsRefusedUnwritten) {
    const qint64 available = QStorageInfo(b.receiveFolder()).bytesAvailable();
    if (available >= (qint64(1) << 40)) GTEST_SKIP() << "more free space than a file may announce";
    connected();
    begin(1, QStringLiteral("HUGE"), available);
    chunk(1, "x");
    ASSERT_TRUE(pumpUntil([&] { return !rb.failed.isEmpty(); }));
    EXPECT_EQ(rb.failed.first().first, u"HUGE");
    EXPECT_TRUE(rb.started.isEmpty());
    EXPECT_TRUE(receiveFolderEmpty());
}

TEST_F(RawPeer, ATrickledFileFailsAfterItsTotalTimeAndLeavesNothing) {
    connected();
    // 640 KiB: a minute and ten seconds in all.
    begin(1, QStringLiteral("SLOW"), 640 * 1024);
    ASSERT_TRUE(pumpUntil([&] { return !rb.started.isEmpty(); }));
    // A byte every ten seconds: never silent, never stalled for a minute, never done.
    for (int i = 0; i < 9 && rb.failed.isEmpty(); ++i) {
        chunk(1, "x");
        peertest::pumpFor(*clock, 10s, 200ms);
    }
    ASSERT_EQ(rb.failed.size(), 1);
    EXPECT_EQ(rb.failed.first().first, u"SLOW");
    EXPECT_TRUE(receiveFolderEmpty());
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(RawPeer, APeerThatNeverReadsIsNoLongerReadThenCutOff) {
    // B answers each message with as much as it got, as a refusal echoes a request.
    rb.onData = [](MultiPeerManager& manager, const PeerID& from) {
        manager.sendData(QByteArray(64 * 1024, 'a'), from);
    };
    // The peer's socket takes nothing from the network, and its system holds little for it:
    // B's answers pile up at B.
    socket.setReadBufferSize(4096);
    connected();
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16 * 1024);
    Frame request = Frame::of(Frame::Type::Data);
    request.bytes = QByteArray(64 * 1024, 'r');
    const QByteArray frame = request.encoded();
    ASSERT_TRUE(peertest::pumpUntil(
        *clock,
        [&] {
            // Only as fast as B takes them in.
            if (socket.bytesToWrite() < 1024 * 1024) socket.write(frame);
            return !rb.disconnected.isEmpty();
        },
        60000, 250ms));
    // Far fewer than it sent were read before B stopped reading.
    EXPECT_LT(rb.data_.size(), 400);
}

TEST_F(RawPeer, RepeatingOneRequestKeepsAtMostOneFileOpen) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("served.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
    file.close();
    // B answers every request with the file, as the request protocol does.
    rb.onData = [&](MultiPeerManager& manager, const PeerID& from) {
        manager.sendFile(path, QStringLiteral("NAME"), from);
    };
    socket.setReadBufferSize(4096);
    connected();
    const int before = openFiles();
    Frame request = Frame::of(Frame::Type::Data);
    request.bytes = "the same request";
    QByteArray burst;
    for (int i = 0; i < 10000; ++i)
        burst += request.encoded();
    socket.write(burst);
    int most = before;
    ASSERT_TRUE(pumpUntil(
        [&] {
            most = std::max(most, openFiles());
            return rb.data_.size() == 10000;
        },
        60000));
    peertest::pumpFor(*clock, 500ms);
    EXPECT_LE(std::max(most, openFiles()) - before, 2);
}

} // namespace

// Raw peers of the test's making on loopback sockets against the real program, its transfer
// window open on a display of the test's own: what the user answers reaches the peer it names,
// strangers neither take a peer's place nor lock it out, and links nobody accepted cost little.
#include "PeerTestSupport.h"
#include "ProgramHome.h"
#include "VirtualDisplay.h"

#include "common/PeerTexts.h"
#include "peerkit/MediaMessage.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/peer/Beacon.h"
#include "platform/peer/Frame.h"

#include "basekit/StringHelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using peertest::RawLink;
using platform::peer::Frame;

constexpr int patience = VirtualDisplay::patience;
const QHostAddress loopbackBroadcast(u"127.255.255.255"_s);
// Another loopback address, as another machine of the network.
const QHostAddress elsewhere(u"127.0.0.2"_s);

bool isAnswer(const Frame& frame, bool accept) {
    return frame.type == Frame::Type::InviteReply && frame.accept == accept;
}

// The real program in a home of its own, its peers kept to loopback on a beacon port of the
// test's own, its "Sync PDFs" window opened with the keys a user presses.
class PeerEndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_FALSE(screen.name().isEmpty()) << "Xvfb did not start";
        // The library's papers have PDF records whose files are not there: missing media.
        ASSERT_TRUE(makeProgramHome(home.path(), environment(), patience));
        platform::UserDefaults settings(path("config/Lumetra/Lumetra.conf"));
        settings.set(u"PDF_Location"_s, path("pdfs"));
        settings.sync();

        {
            QUdpSocket probe;
            ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
            beaconPort = probe.localPort();
        }
        ASSERT_TRUE(
            beacons.bind(loopbackBroadcast, beaconPort,
                         QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));

        QProcessEnvironment env = environment();
        if (!sanitizerKeepsMemory)
            env.insert(u"ASAN_OPTIONS"_s,
                       env.value(u"ASAN_OPTIONS"_s) +
                           u":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
                           u":malloc_context_size=0"_s);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(LUMETRA_APP), QStringList());
        ASSERT_TRUE(program.waitForStarted(patience));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                log += program.readAll();
                return log.contains("Load store at") || program.state() == QProcess::NotRunning;
            },
            patience));
        ASSERT_NO_FATAL_FAILURE(openTransferWindow());
    }

    void TearDown() override {
        if (program.state() == QProcess::NotRunning) return;
        ::kill(pid_t(program.processId()), SIGTERM);
        if (!program.waitForFinished(patience)) program.kill();
        log += program.readAll();
        EXPECT_EQ(program.exitCode(), 0) << log.toStdString();
    }

    QString path(const char* relative) const {
        return home.path() + u'/' + QString::fromUtf8(relative);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_DATA_HOME"_s, path("data"));
        env.insert(u"XDG_CONFIG_HOME"_s, path("config"));
        env.insert(u"XDG_CACHE_HOME"_s, path("cache"));
        env.insert(u"XDG_RUNTIME_DIR"_s, path("runtime"));
        env.insert(u"XDG_DATA_DIRS"_s, path("data-dirs"));
        env.insert(u"LUMETRA_INSTANCE_NAME"_s, u"peers"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"DISPLAY"_s, screen.name());
        env.insert(u"LUMETRA_PEER_BROADCAST"_s, loopbackBroadcast.toString());
        env.insert(u"LUMETRA_PEER_PORT"_s, QString::number(beaconPort));
        // The program runs as itself, not as a test run.
        env.remove(u"XCTestConfigurationFilePath"_s);
        env.remove(u"LUMETRA_TEST_HOME"_s);
        return env;
    }

    // Window › Sync PDFs (the menu's last item), asked again until its window shows, as keys
    // pressed early on a busy machine can be lost; then the program's beacon: its session port.
    void openTransferWindow() {
        const auto shown = [&] {
            transferWindow = windows().value(0);
            return !transferWindow.isEmpty();
        };
        for (int attempt = 0; attempt < 5 && !shown(); ++attempt) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return screen.focusWindowOf(program.processId()) &&
                           screen.xdotool({u"key"_s, u"alt+w"_s, u"Up"_s, u"Return"_s});
                },
                patience));
            if (!QTest::qWaitFor(shown, 20000)) screen.xdotool({u"key"_s, u"Escape"_s});
        }
        ASSERT_FALSE(transferWindow.isEmpty()) << (log + program.readAll()).toStdString();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                while (beacons.hasPendingDatagrams()) {
                    const auto beacon =
                        platform::peer::Beacon::decode(beacons.receiveDatagram().data());
                    if (beacon && beacon->service == service && !beacon->bye)
                        programPort = beacon->port;
                }
                return programPort != 0;
            },
            patience))
            << (log + program.readAll()).toStdString();
    }

    // Waits for the condition while the links in `keptAlive` ping now and then, as a peer does.
    bool waitFor(const std::function<bool()>& done) {
        QElapsedTimer beat;
        beat.start();
        return QTest::qWaitFor(
            [&] {
                if (beat.elapsed() > 2000) {
                    for (RawLink* link : keptAlive)
                        link->send(Frame::of(Frame::Type::Ping));
                    beat.restart();
                }
                return done();
            },
            patience);
    }

    bool receives(RawLink& link, const std::function<bool(const Frame&)>& wanted) {
        return waitFor([&] { return link.received(wanted); });
    }

    // Opens the link from that address, says hello and invites.
    bool invite(RawLink& link, const QHostAddress& from = QHostAddress::LocalHost) {
        link.socket.bind(from);
        if (!link.open(programPort)) return false;
        link.invite(service);
        return true;
    }

    // The program's windows on screen of the transfer window's title.
    QStringList windows() const {
        const std::optional<QByteArray> found = screen.xdotool(
            {u"search"_s, u"--all"_s, u"--onlyvisible"_s, u"--pid"_s,
             QString::number(program.processId()), u"--name"_s, u'^' + title + u'$'});
        return found ? QString::fromLatin1(found->trimmed()).split(u'\n', Qt::SkipEmptyParts)
                     : QStringList();
    }

    // The invitation's alert: the other window of the transfer window's title.
    std::optional<QString> alert() const {
        for (const QString& window : windows())
            if (window != transferWindow) return window;
        return std::nullopt;
    }

    // Presses the key on the alert once it shows.
    bool pressOnAlert(const QString& key) {
        std::optional<QString> shown;
        return waitFor([&] { return (shown = alert()).has_value(); }) &&
               screen.xdotool({u"windowfocus"_s, u"--sync"_s, *shown}) &&
               screen.xdotool({u"key"_s, key});
    }

    // Clicks the transfer window at that point, from its top left corner.
    bool click(int x, int y) {
        return screen
            .xdotool({u"mousemove"_s, u"--window"_s, transferWindow, QString::number(x),
                      QString::number(y), u"click"_s, u"1"_s})
            .has_value();
    }

    // The toolbar's trailing button: Connect in standby, Disconnect while connected.
    bool clickConnectOrDisconnect() { return click(450, 19); }
    bool clickFirstRow() { return click(250, 82); }
    bool clickFetch() { return click(448, 477); }

    // The program's resident memory now, in bytes; 0 when it cannot be read.
    qint64 residentMemory() const {
        QFile status(u"/proc/%1/status"_s.arg(program.processId()));
        if (!status.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        return 0;
    }

    QTemporaryDir home;
    VirtualDisplay screen;
    QProcess program;
    QByteArray log;
    const QString service = common::peer::serviceType();
    quint16 beaconPort = 0;
    QUdpSocket beacons;
    const QString title = common::peer::transferWindowTitle();
    QString transferWindow;
    quint16 programPort = 0;
    std::vector<RawLink*> keptAlive;
    // A sanitised build keeps freed memory aside to catch late uses of it, and the stack of
    // every allocation (each new one for good) to say where a fault's memory came from.
    bool sanitizerKeepsMemory = true;
};

// The program's resident size as the memory it keeps: without the sanitizer's store of freed
// memory and of allocation stacks, which grow with every allocation a flood churns.
class PeerMemoryEndToEndTest : public PeerEndToEndTest {
protected:
    PeerMemoryEndToEndTest() { sanitizerKeepsMemory = false; }
};

// A stranger invites under the real peer's name while the real invitation is shown: it is
// declined at once, and Return on the alert lets in the real peer.
TEST_F(PeerEndToEndTest, AcceptConnectsThePeerTheAlertNames) {
    RawLink real, stranger;
    real.me = platform::peer::PeerID(u"Lumetra Linux 5F289AF4"_s);
    stranger.me = platform::peer::PeerID(real.me.displayName());
    ASSERT_TRUE(invite(real));
    ASSERT_TRUE(waitFor([&] { return alert().has_value(); }));

    ASSERT_TRUE(invite(stranger));
    EXPECT_TRUE(receives(stranger, [](const Frame& frame) { return isAnswer(frame, false); }));
    keptAlive = {&real};
    ASSERT_TRUE(pressOnAlert(u"Return"_s));
    EXPECT_TRUE(receives(real, [](const Frame& frame) { return isAnswer(frame, true); }));
    EXPECT_TRUE(waitFor([&] {
        log += program.readAll();
        return log.contains("MPC did connect to: \"Lumetra Linux 5F289AF4\"");
    })) << log.toStdString();
    EXPECT_EQ(real.socket.state(), QAbstractSocket::ConnectedState);
}

// The real peer beacons first, so its row is the first, and the user selects it. A stranger
// elsewhere then beacons the real peer's name at its own port under its own identity, under
// another with a goodbye after each beacon, and under the real identity with a goodbye: the
// selection stays (a row taken away takes it along), and Connect reaches the real peer's port.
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
        for (const auto& [identity, bye] : {std::pair{stays, false}, std::pair{saysBye, true},
                                            std::pair{real.instance(), true}}) {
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

// The real program against raw peers of the test's making on loopback sockets, its transfer
// window open on a display of the test's own.
#pragma once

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

namespace peere2e {

using namespace Qt::StringLiterals;
using peertest::RawLink;
using platform::peer::Frame;

constexpr int patience = VirtualDisplay::patience;
const QHostAddress loopbackBroadcast(u"127.255.255.255"_s);
// Another loopback address, as another machine of the network.
const QHostAddress elsewhere(u"127.0.0.2"_s);

inline bool isAnswer(const Frame& frame, bool accept) {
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

        beaconPort = peertest::listenToLoopbackBeacons(beacons);
        ASSERT_NE(beaconPort, 0);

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

} // namespace peere2e

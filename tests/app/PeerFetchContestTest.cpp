// The developer tool's fetching side against a stranger that copies the serving side's identity
// before the fetch starts: no connection reaches the stranger.
#include "PeerTestSupport.h"

#include "platform/peer/Beacon.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace Qt::StringLiterals;

const QHostAddress loopbackBroadcast(u"127.255.255.255"_s);
const QHostAddress elsewhere(u"127.0.0.2"_s);

class PeerFetchContest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        beaconPort = peertest::listenToLoopbackBeacons(beacons);
        ASSERT_NE(beaconPort, 0);
        QProcess pair;
        pair.setProcessEnvironment(environment(work.path()));
        pair.start(QStringLiteral(LUMETRA_DEVTOOL),
                   {u"peer"_s, u"make-pair"_s, path("A"), path("B")});
        ASSERT_TRUE(pair.waitForFinished(60000));
        ASSERT_EQ(pair.exitCode(), 0) << pair.readAllStandardError().toStdString();
    }

    void TearDown() override {
        for (QProcess* tool : {&fetch, &serve})
            if (tool->state() != QProcess::NotRunning) {
                tool->terminate();
                if (!tool->waitForFinished(10000)) tool->kill();
                tool->waitForFinished(10000);
            }
    }

    QString path(const char* relative) const {
        return work.path() + u'/' + QString::fromUtf8(relative);
    }

    QProcessEnvironment environment(const QString& home) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
        env.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
        env.insert(u"XDG_DOCUMENTS_DIR"_s, home + u"/Documents"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"LUMETRA_PEER_BROADCAST"_s, loopbackBroadcast.toString());
        env.insert(u"LUMETRA_PEER_PORT"_s, QString::number(beaconPort));
        return env;
    }

    void start(QProcess& tool, const char* home, const QStringList& arguments) {
        tool.setProcessEnvironment(environment(path(home)));
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral(LUMETRA_DEVTOOL), QStringList{u"peer"_s} + arguments);
    }

    QTemporaryDir work;
    quint16 beaconPort = 0;
    QUdpSocket beacons;
    QProcess serve, fetch;
};

// The stranger hears the serving side's first beacon and sends it again from elsewhere, 20 times
// a second, naming its own port; the fetching side starts after that.
TEST_F(PeerFetchContest, AStrangerCopyingTheServersIdentityFirstGetsNoConnection) {
    start(serve, "B", {u"serve"_s, u"--seconds"_s, u"60"_s});
    ASSERT_TRUE(serve.waitForStarted(30000));
    std::optional<platform::peer::Beacon> copied;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            while (beacons.hasPendingDatagrams()) {
                const auto beacon =
                    platform::peer::Beacon::decode(beacons.receiveDatagram().data());
                if (beacon && !beacon->bye) copied = beacon;
            }
            return copied.has_value();
        },
        60000));
    QTcpServer stranger;
    ASSERT_TRUE(stranger.listen(elsewhere));
    copied->port = stranger.serverPort();
    QUdpSocket strangerSender;
    ASSERT_TRUE(strangerSender.bind(elsewhere));
    QTimer copies;
    QObject::connect(&copies, &QTimer::timeout, [&] {
        strangerSender.writeDatagram(copied->encoded(), loopbackBroadcast, beaconPort);
    });
    copies.start(50);
    QTest::qWait(500);

    start(fetch, "A", {u"fetch"_s, u"--seconds"_s, u"10"_s});
    ASSERT_TRUE(fetch.waitForStarted(30000));
    QByteArray output;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            output += fetch.readAll();
            return fetch.state() == QProcess::NotRunning;
        },
        60000));
    output += fetch.readAll();
    EXPECT_FALSE(stranger.hasPendingConnections()) << output.toStdString();
    // It heard both claimants and chose no library.
    for (const QByteArray& line : output.split('\n'))
        EXPECT_FALSE(line.startsWith("found ")) << output.toStdString();
}

} // namespace

#include "PeerTestSupport.h"

#include "peerkit/MediaMessage.h"
#include "peerkit/MediaTransferViewModel.h"
#include "peerkit/OutsideTrafficLog.h"

#include "basekit/StringHelpers.h"
#include "platform/log/Logger.h"
#include "platform/peer/VirtualClock.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using peerkit::ConnectionStatus;
using peerkit::MediaTransferViewModel;
using peerkit::OutsideTrafficLog;
using platform::peer::Frame;

constexpr int budget = OutsideTrafficLog::linesPerMinute;

// The count the line about the left-out lines gives; -1 without such a line.
qint64 leftOutCount(const platform::LogCapture& capture) {
    static const QRegularExpression line(u"^Left out (\\d+) log lines"_s);
    qint64 count = -1;
    for (const platform::LogRecord& record : capture.records())
        if (const auto match = line.match(record.text); match.hasMatch()) {
            EXPECT_EQ(count, -1) << "a second report in one minute";
            count = match.captured(1).toLongLong();
        }
    return count;
}

TEST(OutsideTrafficLog, WritesAFewDozenLinesAMinuteThenSaysHowManyWereLeftOut) {
    const auto clock = platform::peer::VirtualClock::create();
    const platform::Logger logger(u"test"_s, u"Traffic"_s);
    platform::LogCapture capture;
    {
        OutsideTrafficLog log(clock);
        for (int i = 0; i < 100; ++i)
            log.write(logger, platform::LogLevel::Default, "line " + platform::LogMessage(i));
        EXPECT_EQ(capture.records().size(), budget);
        EXPECT_EQ(capture.records().last().text, u"line %1"_s.arg(budget - 1));
        // The count comes when the minute ends, though nothing follows.
        clock->advance(59s);
        EXPECT_EQ(leftOutCount(capture), -1);
        clock->advance(1s);
        EXPECT_EQ(leftOutCount(capture), 100 - budget);
        // The report is the new minute's first line.
        capture.clear();
        for (int i = 0; i < budget; ++i)
            log.write(logger, platform::LogLevel::Error, "again");
        EXPECT_EQ(capture.records().size(), budget - 1);
        capture.clear();
    }
    // Its end tells what it left out.
    EXPECT_EQ(leftOutCount(capture), 1);
}

class NoActivity : public platform::peer::ProcessActivity {
public:
    std::unique_ptr<Token> begin(const QString&) override { return std::make_unique<Token>(); }
};

// A transfer window's view model on loopback, with a folder of one PDF it serves, and every
// invitation accepted.
class OutsideTraffic : public ::testing::Test {
protected:
    OutsideTraffic() {
        peertest::useLoopbackNetwork();
        const QString folder = served.filePath(basekit::folderPathFromUUID(held, false));
        QDir().mkpath(folder);
        QFile file(folder + u'/' + held + u".pdf"_s);
        file.open(QIODevice::WriteOnly);
        file.write("%PDF-1.4 held");
        auto media = std::make_unique<peerkit::MissingMediaManager>();
        media->setBaseDirectoryURL(served.path());
        model = std::make_unique<MediaTransferViewModel>(
            u"Lumetra Mac"_s, peertest::uniqueService(), std::move(media),
            MediaTransferViewModel::Environment{clock, std::make_shared<NoActivity>()});
        peertest::acceptEveryInvitation(*model);
    }
    ~OutsideTraffic() override { model->stopMultipeer(); }

    static QByteArray message(const QString& uuid) {
        namespace message = peerkit::mediamessage;
        return message::encode(
            {{message::uuidKey(), uuid}, {message::fileExtensionKey(), u"pdf"_s}});
    }

    static Frame data(const QByteArray& bytes) {
        Frame frame = Frame::of(Frame::Type::Data);
        frame.bytes = bytes;
        return frame;
    }

    // The lines the capture holds, the report of left-out lines aside.
    static qsizetype linesBesidesTheReport(const platform::LogCapture& capture) {
        qsizetype lines = 0;
        for (const platform::LogRecord& record : capture.records())
            if (!record.text.startsWith(u"Left out "_s)) ++lines;
        return lines;
    }

    std::shared_ptr<platform::peer::VirtualClock> clock = platform::peer::VirtualClock::create();
    QTemporaryDir served;
    const QString held = u"0A1B2C3D-0000-4000-8000-000000000001"_s;
    std::unique_ptr<MediaTransferViewModel> model;
};

// Each spoofed beacon names a new peer, found and later pushed out: the log keeps to one budget
// however many peers there seem to be, and counts the rest.
TEST_F(OutsideTraffic, BeaconsOfEverNewPeersShareOneBudget) {
    model->startMultipeer();
    peertest::pumpFor(*clock, 200ms);
    const QString service = model->multiPeerManager().serviceType();
    platform::LogCapture capture;
    const int beacons = 320;
    QUdpSocket sender;
    // In batches the socket holds whole, each read before the next is sent; the clock moves a
    // millisecond a step, so no peer goes silent and the minute stays open.
    for (int sent = 0; sent < beacons;) {
        QString last;
        for (int i = 0; i < 16; ++i, ++sent) {
            platform::peer::Beacon beacon;
            beacon.service = service;
            beacon.instance = QUuid::createUuid();
            beacon.name = last = u"Spoof %1"_s.arg(sent);
            beacon.port = 9;
            sender.writeDatagram(beacon.encoded(), QHostAddress(u"127.255.255.255"_s),
                                 platform::peer::network::beaconPort());
        }
        ASSERT_TRUE(peertest::pumpUntil(
            *clock,
            [&] {
                const auto listed = model->remoteLibraries();
                return std::any_of(listed.begin(), listed.end(),
                                   [&](const auto& library) { return library.label == last; });
            },
            10000, 1ms))
            << sent;
    }
    ASSERT_LT(clock->uptime(), 50s);
    // One address holds its share of the list.
    EXPECT_EQ(model->remoteLibraries().size(), platform::peer::Browser::maximumPeersPerAddress);
    EXPECT_LE(linesBesidesTheReport(capture), budget);
    EXPECT_EQ(leftOutCount(capture), -1);

    clock->advance(61s);
    // Every peer was found, and all but the last few pushed out: each a line written or counted.
    const qint64 events = beacons + (beacons - platform::peer::Browser::maximumPeersPerAddress);
    qsizetype written = 0;
    for (const platform::LogRecord& record : capture.records())
        if (record.text.startsWith(u"Browser found peer: "_s) ||
            record.text.startsWith(u"Browser lost peer: "_s))
            ++written;
    EXPECT_EQ(leftOutCount(capture), events - written);
}

// A peer the user let in sends undecodable messages, refusals nobody asked for and requests for
// a file this side holds, thousands of each: one budget for all of it.
TEST_F(OutsideTraffic, AnAcceptedPeersFramesShareOneBudget) {
    const quint16 port = peertest::sessionPort(*clock, model->multiPeerManager().peerID(),
                                               [&] { model->startMultipeer(); });
    ASSERT_NE(port, 0);
    peertest::RawLink link;
    ASSERT_TRUE(link.open(port));
    link.invite(model->multiPeerManager().serviceType());
    ASSERT_TRUE(peertest::pumpUntil(
        *clock, [&] { return model->connectionStatus() == ConnectionStatus::Connected; }));
    peertest::pumpFor(*clock, 200ms);

    platform::LogCapture capture;
    const int each = 1000;
    QByteArray flood;
    for (int i = 0; i < each; ++i) {
        flood += data(QByteArray(1, '\xff')).encoded(); // not CBOR
        flood += data(message(QString())).encoded();    // a refusal of nothing asked
        flood += data(message(held)).encoded();         // a request for a file held
    }
    link.socket.write(flood);
    // Frames are handled in turn: the answer to a last request, for a file not held, comes
    // after all of them.
    const QString absent = u"0A1B2C3D-0000-4000-8000-000000000002"_s;
    link.send(data(message(absent)));
    // The clock moves a millisecond a step, so the minute stays open however slow the run.
    bool refused = false;
    ASSERT_TRUE(peertest::pumpUntil(
        *clock,
        [&] {
            link.reader.append(link.socket.readAll());
            QByteArray payload;
            while (!refused &&
                   link.reader.next(payload) == platform::peer::FrameReader::Status::Ready) {
                const std::optional<Frame> frame = Frame::decode(payload);
                if (!frame || frame->type != Frame::Type::Data) continue;
                const auto answer = peerkit::mediamessage::decode(frame->bytes);
                const auto* dictionary = std::get_if<peerkit::mediamessage::Dictionary>(&answer);
                refused = dictionary &&
                          dictionary->value(peerkit::mediamessage::uuidKey(), u"?"_s).isEmpty();
            }
            return refused;
        },
        60000, 1ms));
    ASSERT_LT(clock->uptime(), 50s);
    EXPECT_LE(linesBesidesTheReport(capture), budget);

    clock->advance(61s);
    // Each frame caused a line at least; all but those written were counted.
    EXPECT_GE(leftOutCount(capture), 3 * each - linesBesidesTheReport(capture));
}

} // namespace

// Raw peers on real sockets against a transfer window: what they send is read only as far as
// the protocol needs, and one identity is one link.
#include "PeerTestSupport.h"

#include "peerkit/MediaMessage.h"
#include "peerkit/MediaTransferViewModel.h"

#include "platform/log/Logger.h"

#include <QCborMap>
#include <QCborValue>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using peerkit::ConnectionStatus;
using peerkit::MediaTransferViewModel;
using peerkit::MissingMedia;
using platform::peer::Frame;
namespace message = peerkit::mediamessage;

// A library that lacks the files of its list and keeps the names of those that arrive.
class Library : public peerkit::MissingMediaManager {
public:
    void getMissingMedia(std::function<void()> done) override {
        setMissingMediaArray(lacking);
        setInitialNumberOfMissingFiles(lacking.size());
        if (done) done();
    }
    void receiveResource(const QString& name, const QString& path, std::function<void()> onSuccess,
                         std::function<void()>) override {
        QFile::remove(path);
        stored << name;
        lacking.removeIf([&](const MissingMedia& media) { return media.uuidString == name; });
        onSuccess();
    }

    QList<MissingMedia> lacking;
    QStringList stored;
};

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
        peertest::acceptEveryInvitation(*model);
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

    std::shared_ptr<platform::peer::VirtualClock> clock = platform::peer::VirtualClock::create();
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
    library->lacking = {MissingMedia{uuid, u"pdf"_s}};
    library->getMissingMedia({});
    peertest::RawLink first;
    ASSERT_EQ(invite(first), true);
    ASSERT_TRUE(
        pumpUntil([&] { return model->connectionStatus() == ConnectionStatus::Connected; }));
    model->startTransfer();
    ASSERT_TRUE(
        first.receives(*clock, [](const Frame& frame) { return frame.type == Frame::Type::Data; }));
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

} // namespace

// The fixture of the copied-identity tests: a transfer window on a virtual clock, a real peer
// that beacons from 127.0.0.1 and listens there, and strangers at other loopback addresses
// (127.0.0.2 on; on Linux every 127/8 address is local) made of raw sockets.
#pragma once

#include "PeerTestSupport.h"

#include "peerkit/MediaTransferViewModel.h"

#include "platform/peer/Browser.h"
#include "platform/peer/Frame.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace contested {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using peerkit::ConnectionStatus;
using peerkit::MediaTransferViewModel;
using platform::peer::Frame;
using platform::peer::PeerID;

const QHostAddress here(u"127.0.0.1"_s);
const QHostAddress elsewhere(u"127.0.0.2"_s);
const QHostAddress thirdPlace(u"127.0.0.3"_s);

// The strangers' addresses: 127.0.0.2 and on.
inline QList<QHostAddress> strangerAddresses(int count) {
    QList<QHostAddress> addresses;
    for (int i = 0; i < count; ++i)
        addresses << QHostAddress(quint32(0x7f000002 + i));
    return addresses;
}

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
        lacking.removeIf(
            [&](const peerkit::MissingMedia& media) { return media.uuidString == name; });
        onSuccess();
    }

    QList<peerkit::MissingMedia> lacking;
    QStringList stored;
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
        auto owned = std::make_unique<Library>();
        library = owned.get();
        model = std::make_unique<MediaTransferViewModel>(
            u"Lumetra Linux"_s, peertest::uniqueService(), std::move(owned),
            MediaTransferViewModel::Environment{clock, std::make_shared<NoActivity>()});
        service = model->multiPeerManager().serviceType();
        // The user answers what the test says, after answerDelay, and the test sees every
        // invitation shown.
        QObject::connect(model.get(), &MediaTransferViewModel::showingIncomingInvitationChanged,
                         [this] {
                             if (!model->showingIncomingInvitation()) return;
                             const QString name = model->incomingInvitationPeerName();
                             shown << std::pair(name, clock->uptime());
                             if (!answer) return;
                             answering = clock->schedule(answerDelay, [this, name] {
                                 if (!model->showingIncomingInvitation() ||
                                     model->incomingInvitationPeerName() != name)
                                     return;
                                 model->setShowingIncomingInvitation(false);
                                 model->respondToInvitation(answer(name));
                             });
                         });
        port = peertest::sessionPort(*clock, model->multiPeerManager().peerID(),
                                     [&] { model->startMultipeer(); });
        EXPECT_TRUE(realServer.listen(QHostAddress::LocalHost));
        // At every stranger address.
        EXPECT_TRUE(strangerServer.listen(QHostAddress::AnyIPv4));
    }

    bool pumpUntil(const std::function<bool()>& done) { return peertest::pumpUntil(*clock, done); }

    // Runs the clock for that long while the real peer beacons every second and, if told, the
    // stranger every 50 ms.
    void run(std::chrono::milliseconds span, const std::function<void()>& stranger = {}) {
        for (auto passed = 0ms; passed < span; passed += 50ms) {
            if (clock->uptime() - lastRealBeacon >= 1s) {
                realBeacons.send(real, realServer.serverPort(), service, realInterfaces);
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
    Library* library = nullptr;
    std::unique_ptr<MediaTransferViewModel> model;
    QString service;
    quint16 port = 0;
    const PeerID real{u"Lumetra Linux 5F289AF4"_s};
    QTcpServer realServer, strangerServer;
    Beacons realBeacons{here};
    // The addresses the real peer's beacons list.
    QList<QHostAddress> realInterfaces;
    std::chrono::milliseconds lastRealBeacon{-1000'000};
    // Every invitation shown to the user, with the time it was shown.
    QList<std::pair<QString, std::chrono::milliseconds>> shown;
    // The user's answer to an invitation shown; none leaves it open.
    std::function<bool(const QString& name)> answer = [](const QString&) { return true; };
    std::chrono::milliseconds answerDelay{0};
    platform::peer::TaskHandle answering;
};

} // namespace contested

#pragma once

#include "peerkit/MediaTransferViewModel.h"

#include "platform/peer/Beacon.h"
#include "platform/peer/Frame.h"
#include "platform/peer/PeerID.h"
#include "platform/peer/PeerNetwork.h"
#include "platform/peer/VirtualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace peertest {

// Beacons go to the loopback broadcast address on a port of this binary's own, so test binaries
// running at once do not hear each other; each test also names a service of its own.
inline void useLoopbackNetwork() {
    static const quint16 port = [] {
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        return probe.localPort();
    }();
    qputenv("LUMETRA_PEER_BROADCAST", "127.255.255.255");
    qputenv("LUMETRA_PEER_PORT", QByteArray::number(port));
}

// Binds the socket to hear the beacons sent to the loopback broadcast address, on a free port of
// the test's own: that port, or 0 when it could not bind.
inline quint16 listenToLoopbackBeacons(QUdpSocket& beacons) {
    quint16 port = 0;
    {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress::LocalHost, 0)) return 0;
        port = probe.localPort();
    }
    return beacons.bind(QHostAddress(QStringLiteral("127.255.255.255")), port,
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)
               ? port
               : 0;
}

// A beacon as anyone on the network may send it, from the socket's address, to the loopback
// broadcast address at the beacon port (the environment's unless given).
inline void beacon(QUdpSocket& from, const QUuid& instance, const QString& name, quint16 port,
                   bool bye, const QString& service,
                   quint16 to = platform::peer::network::beaconPort()) {
    platform::peer::Beacon message;
    message.service = service;
    message.instance = instance;
    message.name = name;
    message.port = port;
    message.bye = bye;
    from.writeDatagram(message.encoded(), QHostAddress(QStringLiteral("127.255.255.255")), to);
}

// A shown peer name without the isolate around the name (PeerNames.h), as it reads.
inline QString read(QString shown) {
    shown.remove(QChar(0x2068));
    shown.remove(QChar(0x2069));
    return shown;
}

// The user lets in every peer that asks.
inline void acceptEveryInvitation(peerkit::MediaTransferViewModel& model) {
    QObject::connect(&model, &peerkit::MediaTransferViewModel::showingIncomingInvitationChanged,
                     [&model] {
                         if (!model.showingIncomingInvitation()) return;
                         model.setShowingIncomingInvitation(false);
                         model.acceptInvitation();
                     });
}

inline QString uniqueService() {
    return QStringLiteral("lumetra-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Lets the event loop and the virtual clock run together, in small steps, until the condition
// holds or the real time runs out.
inline bool pumpUntil(platform::peer::VirtualClock& clock, const std::function<bool()>& done,
                      int realMilliseconds = 10000,
                      std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > realMilliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        clock.advance(step);
        QThread::msleep(1);
    }
    return true;
}

// Runs the loop and the clock for the given virtual time.
inline void pumpFor(platform::peer::VirtualClock& clock, std::chrono::milliseconds span,
                    std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
    for (auto passed = std::chrono::milliseconds(0); passed < span; passed += step) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        clock.advance(step);
    }
    QCoreApplication::processEvents();
}

// The session port of an advertising peer, from its beacon; 0 when none came in time.
inline quint16 sessionPort(platform::peer::VirtualClock& clock, const platform::peer::PeerID& peer,
                           const std::function<void()>& startAdvertising) {
    QUdpSocket listener;
    if (!listener.bind(QHostAddress::AnyIPv4, platform::peer::network::beaconPort(),
                       QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return 0;
    startAdvertising();
    quint16 port = 0;
    pumpUntil(clock, [&] {
        while (listener.hasPendingDatagrams()) {
            const auto beacon = platform::peer::Beacon::decode(listener.receiveDatagram().data());
            if (beacon && beacon->instance == peer.instance()) port = beacon->port;
        }
        return port != 0;
    });
    return port;
}

// A peer of the test's own making on a plain socket: it sends exactly the frames it is told to.
class RawLink {
public:
    using Frame = platform::peer::Frame;

    bool open(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(5000);
    }
    void send(const Frame& frame) { socket.write(frame.encoded()); }
    void hello(const QString& service) {
        Frame hello = Frame::of(Frame::Type::Hello);
        hello.service = service;
        hello.instance = me.instance();
        hello.name = me.displayName();
        send(hello);
    }
    // Its hello and an invitation, as an inviting peer opens.
    void invite(const QString& service) {
        hello(service);
        Frame invitation = Frame::of(Frame::Type::Invite);
        invitation.timeoutMs = 30000;
        send(invitation);
    }
    // Its hello and a yes, as an invited peer answers.
    void accept(const QString& service) {
        hello(service);
        Frame reply = Frame::of(Frame::Type::InviteReply);
        reply.accept = true;
        send(reply);
    }
    // A whole file: its begin, one chunk and its end.
    void sendFile(qint64 id, const QString& name, const QByteArray& bytes) {
        Frame begin = Frame::of(Frame::Type::ResourceBegin);
        begin.id = id;
        begin.name = name;
        begin.size = bytes.size();
        send(begin);
        Frame chunk = Frame::of(Frame::Type::ResourceChunk);
        chunk.id = id;
        chunk.bytes = bytes;
        send(chunk);
        Frame end = Frame::of(Frame::Type::ResourceEnd);
        end.id = id;
        send(end);
    }
    // Reads the other side's frames until one meets the condition.
    bool receives(platform::peer::VirtualClock& clock,
                  const std::function<bool(const Frame&)>& wanted) {
        return pumpUntil(clock, [&] { return received(wanted); });
    }
    // Reads the frames that have come so far, up to the first that meets the condition; false
    // when none did yet.
    bool received(const std::function<bool(const Frame&)>& wanted) {
        reader.append(socket.readAll());
        QByteArray payload;
        while (reader.next(payload) == platform::peer::FrameReader::Status::Ready) {
            const std::optional<Frame> frame = Frame::decode(payload);
            if (frame && wanted(*frame)) return true;
        }
        return false;
    }

    platform::peer::PeerID me{QStringLiteral("Raw")};
    QTcpSocket socket;
    platform::peer::FrameReader reader;
};

// Strangers at addresses of their own (127.0.0.2 on) that invite and then send pings of the most
// items a frame may hold, never reading the answers, and invite again from a new link each time
// theirs is closed.
class PingFlood {
public:
    PingFlood(quint16 port, QString service, std::size_t strangers = 7)
        : port_(port)
        , service_(std::move(service))
        , links_(strangers) {
        QByteArray frame(4, '\0');
        qToBigEndian<quint32>(quint32(ping().size()), frame.data());
        frame += ping();
        burst_ = frame.repeated(64 * 1024 / frame.size());
    }

    // {"type": "ping", "pad": [124 empty texts]}: each text counts as an item and a chunk, so the
    // frame takes the whole item budget a frame may spend.
    static QByteArray ping() {
        return QByteArray::fromHex("a2 6474797065 6470696e67 63706164 987c") +
               QByteArray(124, '\x60');
    }

    // Opens a link for each stranger whose link was closed, and invites.
    void reopen() {
        for (std::size_t i = 0; i < links_.size(); ++i) {
            auto& link = links_[i];
            if (link && link->socket.state() != QAbstractSocket::UnconnectedState) continue;
            link = std::make_unique<RawLink>();
            link->socket.bind(QHostAddress(quint32(0x7f000002 + i)));
            // It reads nothing: the answers wait on the other side.
            link->socket.setReadBufferSize(1);
            if (link->open(port_)) link->invite(service_);
        }
    }

    // Reopens, then sends a burst of pings on each link whose last burst went; the bursts sent.
    int send() {
        reopen();
        int sent = 0;
        for (auto& link : links_)
            if (link->socket.state() == QAbstractSocket::ConnectedState &&
                link->socket.bytesToWrite() == 0) {
                link->socket.write(burst_);
                ++sent;
            }
        return sent;
    }

    struct Outcome {
        int bursts = 0;
        qint64 mostGrowth = 0; // of the figure over its value at the start
    };
    // Sends for that long, letting the event loop run, and samples the figure all along.
    Outcome floodFor(int milliseconds, const std::function<qint64()>& figure) {
        const qint64 before = figure();
        Outcome outcome;
        QElapsedTimer flood;
        flood.start();
        while (flood.elapsed() < milliseconds) {
            outcome.bursts += send();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            outcome.mostGrowth = std::max(outcome.mostGrowth, figure() - before);
        }
        return outcome;
    }

private:
    quint16 port_;
    QString service_;
    std::vector<std::unique_ptr<RawLink>> links_;
    QByteArray burst_;
};

} // namespace peertest

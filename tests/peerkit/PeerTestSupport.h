#pragma once

#include "platform/peer/VirtualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUdpSocket>
#include <QUuid>

#include <functional>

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

} // namespace peertest

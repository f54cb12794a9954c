#include "platform/peer/PeerNetwork.h"

#include <QNetworkInterface>

namespace platform::peer::network {

namespace {

constexpr quint16 defaultBeaconPort = 53617;

QHostAddress configuredBroadcast() {
    const QString text = qEnvironmentVariable("LUMETRA_PEER_BROADCAST");
    return text.isEmpty() ? QHostAddress() : QHostAddress(text);
}

} // namespace

quint16 beaconPort() {
    bool ok = false;
    const uint port = qEnvironmentVariable("LUMETRA_PEER_PORT").toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : defaultBeaconPort;
}

QList<QHostAddress> broadcastAddresses() {
    const QHostAddress configured = configuredBroadcast();
    if (!configured.isNull()) return {configured};
    QList<QHostAddress> found;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            !(flags & QNetworkInterface::CanBroadcast))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol &&
                !entry.broadcast().isNull() && !found.contains(entry.broadcast()))
                found << entry.broadcast();
    }
    return found;
}

QHostAddress sessionAddress() {
    return configuredBroadcast().isNull() ? QHostAddress(QHostAddress::AnyIPv4)
                                          : QHostAddress(QHostAddress::LocalHost);
}

} // namespace platform::peer::network

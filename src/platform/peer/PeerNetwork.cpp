#include "platform/peer/PeerNetwork.h"

#include "platform/peer/Beacon.h"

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

// The IPv4 entries of the interfaces that are up and have a broadcast address.
QList<QNetworkAddressEntry> localNetworks() {
    QList<QNetworkAddressEntry> found;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            !(flags & QNetworkInterface::CanBroadcast))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol &&
                !entry.broadcast().isNull())
                found << entry;
    }
    return found;
}

QList<QHostAddress> broadcastAddresses() {
    const QHostAddress configured = configuredBroadcast();
    if (!configured.isNull()) return {configured};
    QList<QHostAddress> found;
    for (const QNetworkAddressEntry& entry : localNetworks())
        if (!found.contains(entry.broadcast())) found << entry.broadcast();
    return found;
}

bool takesSessionsAt(const QHostAddress& localAddress) {
    bool ipv4 = false;
    const QHostAddress address(localAddress.toIPv4Address(&ipv4));
    if (!ipv4) return false;
    if (!configuredBroadcast().isNull()) return address.isLoopback();
    for (const QNetworkAddressEntry& entry : localNetworks())
        if (entry.ip() == address) return true;
    return false;
}

QList<QHostAddress> sessionAddresses() {
    if (!configuredBroadcast().isNull()) return {QHostAddress(QHostAddress::LocalHost)};
    QList<QHostAddress> found;
    for (const QNetworkAddressEntry& entry : localNetworks())
        if (!found.contains(entry.ip()) && found.size() < maximumBeaconAddresses)
            found << entry.ip();
    return found;
}

QHostAddress sessionAddress() {
    return configuredBroadcast().isNull() ? QHostAddress(QHostAddress::AnyIPv4)
                                          : QHostAddress(QHostAddress::LocalHost);
}

} // namespace platform::peer::network

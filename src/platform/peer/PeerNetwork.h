#pragma once

#include <QHostAddress>
#include <QList>

// Where beacons go and sessions listen. LUMETRA_PEER_BROADCAST names the one broadcast address
// to use instead of every interface's, and then keeps sessions on the loopback address;
// LUMETRA_PEER_PORT names the beacon port. Tests and developer runs set both.
namespace platform::peer::network {

quint16 beaconPort();
// The broadcast address of every IPv4 interface that is up, or the one from the environment.
QList<QHostAddress> broadcastAddresses();
QHostAddress sessionAddress();
// The addresses sessions are taken at (those of the local networks, or loopback under the
// environment's broadcast address), as a beacon lists them.
QList<QHostAddress> sessionAddresses();
// Whether a session socket's own address is one sessions are taken at: an address of an
// interface with a broadcast address (a local network), or loopback under the environment's
// broadcast address.
bool takesSessionsAt(const QHostAddress& localAddress);

} // namespace platform::peer::network

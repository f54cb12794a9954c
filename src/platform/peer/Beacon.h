#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace platform::peer {

// A beacon larger than this is not read.
inline constexpr qsizetype maximumBeaconSize = 1024;
// The most device addresses a beacon lists; a longer list is refused.
inline constexpr qsizetype maximumBeaconAddresses = 16;

// The datagram an advertiser broadcasts every second, and once more with `bye` when it stops:
// a CBOR map of the service, the advertiser's instance and name, the TCP port its sessions are
// invited at and its discovery information (a map of texts, absent when it has none), and the
// addresses its device takes sessions at, so that one device heard on two of its interfaces is
// told from two devices claiming one identity (older peers send none and ignore them).
struct Beacon {
    QString service;
    QUuid instance;
    QString name;
    quint16 port = 0;
    std::optional<QHash<QString, QString>> info;
    bool bye = false;
    QList<QHostAddress> addresses;

    QByteArray encoded() const;
    // Nothing for a datagram over maximumBeaconSize, malformed CBOR, trailing bytes, a missing,
    // mistyped or repeated field, port 0, an information value that is not text or more than
    // maximumBeaconAddresses addresses (an address that is not IPv4 text is skipped). Other keys
    // are skipped within the frames' item and depth limits (CborReading.h).
    static std::optional<Beacon> decode(const QByteArray& datagram);
};

} // namespace platform::peer

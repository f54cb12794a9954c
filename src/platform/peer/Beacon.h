#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

namespace platform::peer {

// A beacon larger than this is not read.
inline constexpr qsizetype maximumBeaconSize = 1024;

// The datagram an advertiser broadcasts every second, and once more with `bye` when it stops:
// a CBOR map of the service, the advertiser's instance and name, the TCP port its sessions are
// invited at and its discovery information (a map of texts, absent when it has none).
struct Beacon {
    QString service;
    QUuid instance;
    QString name;
    quint16 port = 0;
    std::optional<QHash<QString, QString>> info;
    bool bye = false;

    QByteArray encoded() const;
    // Nothing for a datagram over maximumBeaconSize, malformed CBOR, trailing bytes, a missing,
    // mistyped or repeated field, port 0 or an information value that is not text. Other keys
    // are skipped within the frames' item and depth limits (CborReading.h).
    static std::optional<Beacon> decode(const QByteArray& datagram);
};

} // namespace platform::peer

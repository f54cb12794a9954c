#pragma once

#include "peerkit/DeviceType.h"

#include "platform/peer/PeerID.h"

#include <QDateTime>

namespace peerkit {

// One remote library found nearby. Records are equal, and hash, by their peer alone: a record
// with a fresher lastSeen equals the stale one.
struct RemoteMediaLibrary {
    platform::peer::PeerID id;
    QString label;
    DeviceType device = DeviceType::Unknown;
    QDateTime lastSeen;
    // Two devices claim its identity: it is neither connected to nor let in.
    bool contested = false;

    QString description() const { return label; }
    friend bool operator==(const RemoteMediaLibrary& a, const RemoteMediaLibrary& b) {
        return a.id == b.id;
    }
};

inline size_t qHash(const RemoteMediaLibrary& library, size_t seed = 0) {
    return qHash(library.id, seed);
}

} // namespace peerkit

#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace platform::peer {

// One device's identity on the peer network: a display name and the instance that a new
// identity draws at random. Two identities are equal when their instances are, so the
// identity a beacon names and the one a session's hello names are the same peer.
class PeerID {
public:
    // A new identity with a fresh instance.
    explicit PeerID(QString displayName);
    PeerID(QUuid instance, QString displayName);

    const QUuid& instance() const { return instance_; }
    const QString& displayName() const { return displayName_; }

    friend bool operator==(const PeerID& a, const PeerID& b) { return a.instance_ == b.instance_; }
    friend bool operator!=(const PeerID& a, const PeerID& b) { return !(a == b); }

private:
    QUuid instance_;
    QString displayName_;
};

inline size_t qHash(const PeerID& peer, size_t seed = 0) {
    return qHash(peer.instance(), seed);
}

} // namespace platform::peer

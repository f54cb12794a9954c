#pragma once

#include "peerkit/ConnectionStatus.h"
#include "peerkit/RemoteMediaLibrary.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace peerkit {

// What the background loops read and change of the transfer's state; the transfer's view model
// implements it.
class TransferLoopsHost {
public:
    virtual ~TransferLoopsHost() = default;

    virtual ConnectionStatus connectionStatus() const = 0;
    // Whether the remote is one of the peers still connected.
    virtual bool remoteIsConnected(const RemoteMediaLibrary& remote) const = 0;
    // Whether discovery hears the remote now: its beacons still come.
    virtual bool remoteIsHeard(const RemoteMediaLibrary& remote) const = 0;
    virtual QList<RemoteMediaLibrary> remoteLibraries() const = 0;
    // Stores the list and tells its observers, also when it is unchanged.
    virtual void replaceRemoteLibraries(const QList<RemoteMediaLibrary>& libraries) = 0;
    // The start of the idle period, if one was begun.
    virtual std::optional<QDateTime> idleSince() const = 0;
    virtual void setShouldCloseWindow(bool value) = 0;
    // Stops browsing and starts it again on fresh sockets; the remotes heard stay found.
    virtual void restartBrowsing() = 0;
};

} // namespace peerkit

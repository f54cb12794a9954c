#pragma once

namespace peerkit {

// This device's link to one remote: not connected, inviting, connected, or fetching files.
enum class ConnectionStatus { Standby, Connecting, Connected, Transferring };

} // namespace peerkit

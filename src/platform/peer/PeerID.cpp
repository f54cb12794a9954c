#include "platform/peer/PeerID.h"

namespace platform::peer {

PeerID::PeerID(QString displayName)
    : PeerID(QUuid::createUuid(), std::move(displayName)) {}

PeerID::PeerID(QUuid instance, QString displayName)
    : instance_(instance)
    , displayName_(std::move(displayName)) {}

} // namespace platform::peer

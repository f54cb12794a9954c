#include "common/PeerTexts.h"

namespace common::peer {

const QString& serviceType() {
    static const QString text = QStringLiteral("lumetra-peer");
    return text;
}

const QString& peerName() {
    static const QString text = QStringLiteral("Lumetra Mac");
    return text;
}

const QString& deviceTypeKey() {
    static const QString text = QStringLiteral("deviceType");
    return text;
}

const QString& deviceTypeThisDevice() {
    static const QString text = QStringLiteral("Mac");
    return text;
}

} // namespace common::peer

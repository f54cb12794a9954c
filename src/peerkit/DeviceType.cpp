#include "peerkit/DeviceType.h"

#include "common/PeerTexts.h"

namespace peerkit {

DeviceType deviceType(const std::optional<QHash<QString, QString>>& discoveryInfo) {
    if (!discoveryInfo) return DeviceType::Unknown;
    const QString value = discoveryInfo->value(common::peer::deviceTypeKey());
    if (value == common::peer::deviceTypeThisDevice()) return DeviceType::Mac;
    if (value == u"iPhone") return DeviceType::IPhone;
    return DeviceType::Unknown;
}

QString imageName(DeviceType type) {
    switch (type) {
    case DeviceType::Mac:
        return QStringLiteral("desktopcomputer");
    case DeviceType::IPhone:
        return QStringLiteral("iphone");
    case DeviceType::Unknown:
        break;
    }
    return QStringLiteral("questionmark");
}

} // namespace peerkit

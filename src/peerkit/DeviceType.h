#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace peerkit {

// The kind of device behind a remote library, from its discovery information.
enum class DeviceType { Unknown, Mac, IPhone };

// "deviceType" = "Mac" or "iPhone", compared exactly; anything else is Unknown.
DeviceType deviceType(const std::optional<QHash<QString, QString>>& discoveryInfo);
// The symbol the peer list shows for it.
QString imageName(DeviceType type);

} // namespace peerkit

#include "platform/peer/Beacon.h"

#include "platform/peer/Frame.h"

#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>

namespace platform::peer {

namespace {

QString key(const char* text) {
    return QString::fromLatin1(text);
}

} // namespace

QByteArray Beacon::encoded() const {
    QCborMap map;
    map.insert(key("service"), service);
    map.insert(key("instance"), instance.toString(QUuid::WithoutBraces));
    map.insert(key("name"), name);
    map.insert(key("port"), port);
    if (info) {
        QCborMap entries;
        for (auto it = info->cbegin(); it != info->cend(); ++it)
            entries.insert(it.key(), it.value());
        map.insert(key("info"), entries);
    }
    if (bye) map.insert(key("bye"), true);
    return map.toCborValue().toCbor();
}

std::optional<Beacon> Beacon::decode(const QByteArray& datagram) {
    if (datagram.size() > maximumBeaconSize) return std::nullopt;
    QCborStreamReader reader(datagram);
    if (!reader.isMap()) return std::nullopt;
    const QCborValue value = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != datagram.size() ||
        !value.isMap())
        return std::nullopt;
    const QCborMap map = value.toMap();
    const QCborValue service = map.value(key("service"));
    const QCborValue instance = map.value(key("instance"));
    const QCborValue name = map.value(key("name"));
    const QCborValue port = map.value(key("port"));
    if (!service.isString() || !instance.isString() || !name.isString() || !port.isInteger())
        return std::nullopt;
    Beacon beacon;
    beacon.service = service.toString();
    beacon.instance = QUuid::fromString(instance.toString());
    beacon.name = name.toString();
    if (beacon.instance.isNull() || beacon.service.isEmpty() ||
        beacon.name.size() > maximumNameLength || port.toInteger() < 1 || port.toInteger() > 65535)
        return std::nullopt;
    beacon.port = quint16(port.toInteger());
    const QCborValue info = map.value(key("info"));
    if (info.isMap()) {
        QHash<QString, QString> entries;
        const QCborMap infoMap = info.toMap();
        for (auto it = infoMap.cbegin(); it != infoMap.cend(); ++it) {
            if (!it.key().isString() || !it.value().isString()) return std::nullopt;
            entries.insert(it.key().toString(), it.value().toString());
        }
        beacon.info = entries;
    } else if (!info.isUndefined()) {
        return std::nullopt;
    }
    const QCborValue bye = map.value(key("bye"));
    if (bye.isBool())
        beacon.bye = bye.toBool();
    else if (!bye.isUndefined())
        return std::nullopt;
    return beacon;
}

} // namespace platform::peer

/*
 * Writes a beacon as one CBOR map and reads such a map back from a datagram anyone may have sent.
 * Decoding is a single forward walk: one stream reader and one item budget are handed by reference
 * to the small readers, each of which consumes its own value, so the walk stands at the next key
 * when a reader returns. A field that fails ends the whole decode, so callers get a complete
 * beacon or nothing. Checks that need every field, such as a missing name, wait until the map has
 * been left.
 */
#include "platform/peer/Beacon.h"

#include "platform/peer/CborReading.h"
#include "platform/peer/Frame.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>

#include <array>

namespace platform::peer {

namespace {

QString key(const char* text) {
    return QString::fromLatin1(text);
}

// The keys a beacon reads; others are walked over, never kept.
enum class Field { Service, Instance, Name, Port, Info, Bye, Addresses };

// In the order of Field: decode turns the index of a matching name straight into a Field, so a new
// entry must take the same position in both.
constexpr QLatin1StringView fieldNames[] = {
    QLatin1StringView("service"),   QLatin1StringView("instance"), QLatin1StringView("name"),
    QLatin1StringView("port"),      QLatin1StringView("info"),     QLatin1StringView("bye"),
    QLatin1StringView("addresses"),
};

// A text item of at most `maximum` UTF-16 units, counted in the budget.
bool readText(QCborStreamReader& reader, cbor::Budget& budget, qsizetype maximum, QString& out) {
    std::optional<QString> text = cbor::text(reader, budget, maximum);
    if (!text || !budget.take()) return false;
    out = std::move(*text);
    return true;
}

// The discovery information: a map of texts.
std::optional<QHash<QString, QString>> readInfo(QCborStreamReader& reader, cbor::Budget& budget) {
    if (!reader.isMap() || !budget.take()) return std::nullopt;
    // A map's length counts pairs and every pair costs two items: with 100 items in the budget, a
    // declared 51 pairs is refused before any is read. A map of unknown length is bounded by the
    // budget as it is walked.
    if (reader.isLengthKnown() && reader.length() > quint64(budget.items) / 2) return std::nullopt;
    if (!reader.enterContainer()) return std::nullopt;
    QHash<QString, QString> entries;
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        QString name, value;
        if (!readText(reader, budget, maximumBeaconSize, name) ||
            !readText(reader, budget, maximumBeaconSize, value))
            return std::nullopt;
        // A repeated name is not an error here, unlike a repeated beacon field: the last value
        // stays.
        entries.insert(name, value);
    }
    if (reader.lastError() != QCborError::NoError || !reader.leaveContainer()) return std::nullopt;
    return entries;
}

// The device's addresses: an array of IPv4 texts.
bool readAddresses(QCborStreamReader& reader, cbor::Budget& budget, QList<QHostAddress>& out) {
    if (!reader.isArray() || !budget.take()) return false;
    if (reader.isLengthKnown() && reader.length() > quint64(maximumBeaconAddresses)) return false;
    if (!reader.enterContainer()) return false;
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        QString text;
        if (out.size() == maximumBeaconAddresses || !readText(reader, budget, 64, text))
            return false;
        const QHostAddress address(text);
        if (address.protocol() == QAbstractSocket::IPv4Protocol) out << address;
    }
    return reader.lastError() == QCborError::NoError && reader.leaveContainer();
}

} // namespace

QByteArray Beacon::encoded() const {
    QCborMap map;
    map.insert(key("service"), service);
    map.insert(key("instance"), instance.toString(QUuid::WithoutBraces));
    map.insert(key("name"), name);
    map.insert(key("port"), port);
    // An empty map is still written, so having empty information and having none stay distinct
    // after decoding.
    if (info) {
        QCborMap entries;
        for (auto it = info->cbegin(); it != info->cend(); ++it)
            entries.insert(it.key(), it.value());
        map.insert(key("info"), entries);
    }
    if (bye) map.insert(key("bye"), true);
    if (!addresses.isEmpty()) {
        QCborArray list;
        for (const QHostAddress& address : addresses)
            list.append(address.toString());
        map.insert(key("addresses"), list);
    }
    return map.toCborValue().toCbor();
}

std::optional<Beacon> Beacon::decode(const QByteArray& datagram) {
    if (datagram.size() > maximumBeaconSize) return std::nullopt;
    // Walked once within the item budget, building only the fields a beacon has: anyone may send
    // beacons as fast as they like, and each is read on the main thread.
    cbor::Budget budget;
    QCborStreamReader reader(datagram);
    if (!reader.isMap() || !budget.take() || !reader.enterContainer()) return std::nullopt;
    Beacon beacon;
    // Kept at 64 bits until the range check: narrowed at once, 65537 would pass as port 1. Zero
    // stands for a port never given.
    quint64 port = 0;
    std::array<bool, std::size(fieldNames)> seen{};
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        std::optional<Field> field;
        // A key that is not text is walked over, and its value with it, because `field` stays
        // empty.
        if (reader.isString()) {
            QString name;
            if (!readText(reader, budget, maximumBeaconSize, name)) return std::nullopt;
            for (std::size_t i = 0; i < std::size(fieldNames); ++i)
                if (name == fieldNames[i]) field = Field(i);
        } else if (!cbor::skip(reader, budget, 1)) {
            return std::nullopt;
        }
        if (!field) {
            if (!cbor::skip(reader, budget, 1)) return std::nullopt;
            continue;
        }
        // Marks the field and refuses its second appearance, which would otherwise replace the
        // first value or, for addresses, add to it.
        if (std::exchange(seen[std::size_t(*field)], true)) return std::nullopt;
        bool read = false;
        switch (*field) {
        case Field::Service:
            read = readText(reader, budget, maximumBeaconSize, beacon.service);
            break;
        case Field::Instance: {
            QString instance;
            read = readText(reader, budget, maximumBeaconSize, instance);
            beacon.instance = QUuid::fromString(instance);
            break;
        }
        case Field::Name:
            read = readText(reader, budget, maximumNameLength, beacon.name);
            break;
        case Field::Port:
            read = reader.isUnsignedInteger() && budget.take();
            if (read) port = reader.toUnsignedInteger();
            // Plain values are stepped over by hand; the text and container readers have already
            // moved past theirs.
            read = read && reader.next();
            break;
        case Field::Info:
            beacon.info = readInfo(reader, budget);
            read = beacon.info.has_value();
            break;
        case Field::Addresses:
            read = readAddresses(reader, budget, beacon.addresses);
            break;
        case Field::Bye:
            read = reader.isBool() && budget.take();
            if (read) beacon.bye = reader.toBool();
            read = read && reader.next();
            break;
        }
        if (!read) return std::nullopt;
    }
    if (reader.lastError() != QCborError::NoError || !reader.leaveContainer() ||
        reader.currentOffset() != datagram.size())
        return std::nullopt;
    // An empty name is allowed but a missing one is not, hence the flag; for the other three the
    // default value is itself refused, which covers absence.
    if (!seen[std::size_t(Field::Name)] || beacon.instance.isNull() || beacon.service.isEmpty() ||
        port < 1 || port > 65535)
        return std::nullopt;
    beacon.port = quint16(port);
    return beacon;
}

} // namespace platform::peer

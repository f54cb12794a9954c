#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <variant>

namespace peerkit {

// The one data message between two libraries: a CBOR map of texts with "UUID" and
// "File_Extension". A request names the file it wants; the same map with "UUID" emptied says
// that the peer does not have it.
namespace mediamessage {

using Dictionary = QHash<QString, QString>;

QString uuidKey();          // "UUID"
QString fileExtensionKey(); // "File_Extension"

QByteArray encode(const Dictionary& dictionary);

// The most pairs a message holds: a request's two.
inline constexpr quint64 maximumKeys = 2;

// A CBOR null: the message carries no object.
struct NoObject {};
// Bad CBOR, trailing bytes, another type than a map, more than two pairs, a key or value that
// is not text.
struct Undecodable {
    QString reason;
};
// Only the two keys of the protocol are kept; another key's text is passed over. A
// longer map is refused from its announced length, before its items are read.
std::variant<Dictionary, NoObject, Undecodable> decode(const QByteArray& data);

} // namespace mediamessage
} // namespace peerkit

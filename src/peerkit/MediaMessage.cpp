#include "peerkit/MediaMessage.h"

#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>

namespace peerkit::mediamessage {

QString uuidKey() {
    return QStringLiteral("UUID");
}

QString fileExtensionKey() {
    return QStringLiteral("File_Extension");
}

QByteArray encode(const Dictionary& dictionary) {
    QCborMap map;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        map.insert(it.key(), it.value());
    return map.toCborValue().toCbor();
}

std::variant<Dictionary, NoObject, Undecodable> decode(const QByteArray& data) {
    QCborStreamReader reader(data);
    const QCborValue value = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError)
        return Undecodable{reader.lastError().toString()};
    if (reader.currentOffset() != data.size())
        return Undecodable{QStringLiteral("Unexpected bytes after the message")};
    if (value.isNull()) return NoObject{};
    if (!value.isMap()) return Undecodable{QStringLiteral("The message is not a dictionary")};
    Dictionary dictionary;
    const QCborMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!it.key().isString() || !it.value().isString())
            return Undecodable{QStringLiteral("The dictionary holds a value that is not text")};
        dictionary.insert(it.key().toString(), it.value().toString());
    }
    return dictionary;
}

} // namespace peerkit::mediamessage

#include "peerkit/MediaMessage.h"

#include "platform/peer/CborReading.h"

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
    namespace cbor = platform::peer::cbor;
    const auto undecodable = [](const QString& reason) { return Undecodable{reason}; };
    QCborStreamReader reader(data);
    if (reader.isNull()) {
        if (!reader.next() || reader.currentOffset() != data.size())
            return undecodable(QStringLiteral("Unexpected bytes after the message"));
        return NoObject{};
    }
    if (!reader.isMap()) {
        if (reader.lastError() != QCborError::NoError)
            return undecodable(reader.lastError().toString());
        return undecodable(QStringLiteral("The message is not a dictionary"));
    }
    // A request or a refusal holds two pairs; a longer map is refused before it is walked.
    const QString tooLong = QStringLiteral("The dictionary holds more than two keys");
    if (reader.isLengthKnown() && reader.length() > maximumKeys) return undecodable(tooLong);
    if (!reader.enterContainer()) return undecodable(reader.lastError().toString());
    cbor::Budget budget;
    Dictionary dictionary;
    for (quint64 pairs = 0; reader.lastError() == QCborError::NoError && reader.hasNext();
         ++pairs) {
        if (pairs == maximumKeys) return undecodable(tooLong);
        const std::optional<QString> key = cbor::text(reader, budget, data.size());
        const bool kept = key && (*key == uuidKey() || *key == fileExtensionKey());
        std::optional<QString> value;
        if (kept)
            value = cbor::text(reader, budget, data.size());
        else if (key && reader.isString() && cbor::skip(reader, budget))
            value = QString(); // another key's text, passed over
        if (!value)
            return undecodable(
                reader.lastError() != QCborError::NoError
                    ? reader.lastError().toString()
                    : QStringLiteral("The dictionary holds a key or value that is not text"));
        if (kept) dictionary.insert(*key, *value);
    }
    if (reader.lastError() != QCborError::NoError || !reader.leaveContainer())
        return undecodable(reader.lastError().toString());
    if (reader.currentOffset() != data.size())
        return undecodable(QStringLiteral("Unexpected bytes after the message"));
    return dictionary;
}

} // namespace peerkit::mediamessage

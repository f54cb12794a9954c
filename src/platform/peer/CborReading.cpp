#include "platform/peer/CborReading.h"

namespace platform::peer::cbor {

namespace {

// Skipped strings are bounded by the message that holds them.
constexpr qsizetype anyLength = qsizetype(1) << 40;

// A string's chunks in turn, each counted; a string of known length is one chunk. A length
// announced past the bound (in bytes on the wire) is refused before anything is read.
template <class Result, class Read>
std::optional<Result> chunks(QCborStreamReader& reader, Budget& budget, qsizetype maximum,
                             qsizetype maximumWireBytes, Read read) {
    if (reader.isLengthKnown() && reader.length() > quint64(maximumWireBytes)) return std::nullopt;
    Result out;
    for (auto chunk = read();; chunk = read()) {
        if (chunk.status == QCborStreamReader::EndOfString) return out;
        if (chunk.status != QCborStreamReader::Ok || !budget.take()) return std::nullopt;
        out += chunk.data;
        if (out.size() > maximum) return std::nullopt;
    }
}

} // namespace

bool skip(QCborStreamReader& reader, Budget& budget, int depth) {
    if (depth > maximumDepth || !budget.take()) return false;
    switch (reader.type()) {
    case QCborStreamReader::Array:
    case QCborStreamReader::Map: {
        // An announced length past the budget is refused before a single item is walked.
        if (reader.isLengthKnown() &&
            reader.length() > quint64(budget.items) / (reader.isMap() ? 2 : 1))
            return false;
        if (!reader.enterContainer()) return false;
        while (reader.lastError() == QCborError::NoError && reader.hasNext())
            if (!skip(reader, budget, depth + 1)) return false;
        return reader.lastError() == QCborError::NoError && reader.leaveContainer();
    }
    case QCborStreamReader::Tag:
        // A tag stands before the item it qualifies; a chain of them nests.
        return reader.next(1) && skip(reader, budget, depth + 1);
    case QCborStreamReader::String:
        return text(reader, budget, anyLength).has_value();
    case QCborStreamReader::ByteArray:
        return byteString(reader, budget, anyLength).has_value();
    case QCborStreamReader::Invalid:
        return false;
    default:
        return reader.next(1);
    }
}

std::optional<QString> text(QCborStreamReader& reader, Budget& budget, qsizetype maximum) {
    if (!reader.isString()) return std::nullopt;
    // A UTF-16 unit takes at most three bytes of UTF-8.
    const qsizetype wire = maximum >= anyLength ? anyLength : 3 * maximum;
    return chunks<QString>(reader, budget, maximum, wire, [&] { return reader.readString(); });
}

std::optional<QByteArray> byteString(QCborStreamReader& reader, Budget& budget, qsizetype maximum) {
    if (!reader.isByteArray()) return std::nullopt;
    return chunks<QByteArray>(reader, budget, maximum, maximum,
                              [&] { return reader.readByteArray(); });
}

} // namespace platform::peer::cbor

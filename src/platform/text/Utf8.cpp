/*
 * Decodes UTF-8 with Qt's stateless decoder; the strict form discards the text if anything was
 * invalid.
 */
#include "platform/text/Utf8.h"

#include <QStringDecoder>

namespace platform {

Utf8Decoding decodedUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    Utf8Decoding result;
    result.text = decoder.decode(bytes);
    // The assignment above runs the conversion, so the error flag is only known here.
    result.valid = !decoder.hasError();
    return result;
}

std::optional<QString> strictUtf8(QByteArrayView bytes) {
    Utf8Decoding decoding = decodedUtf8(bytes);
    if (!decoding.valid) return std::nullopt;
    return std::move(decoding.text);
}

} // namespace platform

#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace platform {

// Bytes read as UTF-8 in one piece. No state carries over from an earlier call, so a sequence
// cut short at the end is invalid like any other rather than held back for bytes to come. A
// byte-order mark stays in the text as U+FEFF.
struct Utf8Decoding {
    QString text; // every invalid sequence replaced by U+FFFD
    bool valid = true;
};
Utf8Decoding decodedUtf8(QByteArrayView bytes);

// The text only when every sequence is valid.
std::optional<QString> strictUtf8(QByteArrayView bytes);

} // namespace platform

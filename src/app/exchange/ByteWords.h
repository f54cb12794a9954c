#pragma once

#include <QByteArrayView>

#include <cstring>

// Eight bytes of a text taken as one word, to pass over runs of them at once: a backup's long
// texts are read and written a word at a time.
namespace app::bytewords {

inline quint64 word(const char* bytes) {
    quint64 word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

constexpr quint64 eachByte(uchar byte) {
    return 0x0101010101010101ULL * byte;
}

// True when some byte of the word is below `n` (at most 0x80); no byte from 0x80 up is.
constexpr bool someByteBelow(quint64 word, uchar n) {
    return ((word - eachByte(n)) & ~word & eachByte(0x80)) != 0;
}

constexpr bool someByteIs(quint64 word, uchar byte) {
    return someByteBelow(word ^ eachByte(byte), 1);
}

inline bool isAscii(QByteArrayView bytes) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    for (; end - at >= 8; at += 8)
        if (word(at) & eachByte(0x80)) return false;
    for (; at < end; ++at)
        if (static_cast<uchar>(*at) >= 0x80) return false;
    return true;
}

} // namespace app::bytewords

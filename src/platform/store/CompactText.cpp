#include "platform/store/CompactText.h"

namespace platform {

std::optional<CompactText> CompactText::fromUtf8(QByteArrayView utf8) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype size = utf8.size();
    qsizetype ascii = 0;
    while (ascii < size && bytes[ascii] < 0x80)
        ++ascii;
    CompactText text;
    if (ascii == size) {
        text.latin1_ = utf8.toByteArray();
        return text;
    }
    // Below U+0100 a character is one byte, or the two bytes C2/C3 and one continuation byte.
    QByteArray latin1(size, Qt::Uninitialized);
    char* out = latin1.data();
    std::copy_n(utf8.data(), ascii, out);
    qsizetype length = ascii;
    for (qsizetype i = ascii; i < size; ++i) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out[length++] = char(lead);
            continue;
        }
        if ((lead != 0xC2 && lead != 0xC3) || i + 1 == size || (bytes[i + 1] & 0xC0) != 0x80)
            return std::nullopt;
        out[length++] = char(((lead & 0x03) << 6) | (bytes[++i] & 0x3F));
    }
    latin1.truncate(length);
    text.latin1_ = std::move(latin1);
    return text;
}

std::optional<CompactText> CompactText::fromString(QStringView text) {
    for (const QChar unit : text)
        if (unit.unicode() > 0xFF) return std::nullopt;
    CompactText compact;
    compact.latin1_ = text.toLatin1();
    return compact;
}

void CompactText::decodeInto(QString& out) const {
    out.resize(latin1_.size());
    char16_t* units = reinterpret_cast<char16_t*>(out.data());
    const auto* bytes = reinterpret_cast<const unsigned char*>(latin1_.constData());
    for (qsizetype i = 0; i < latin1_.size(); ++i)
        units[i] = bytes[i];
}

} // namespace platform

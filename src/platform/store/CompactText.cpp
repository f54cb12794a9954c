#include "platform/store/CompactText.h"

#include "platform/store/HugePageBlocks.h"

#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace platform {

// A held value is no larger than the QVariant beside it in PropertyValue.
static_assert(sizeof(CompactText) <= sizeof(QVariant));

namespace {

// Latin-1 bytes of the UTF-8 text into `out` (room for utf8.size() bytes);
// their count, or nothing when a character lies beyond Latin-1.
std::optional<qsizetype> toLatin1(QByteArrayView utf8, char* out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype size = utf8.size();
    // The ASCII run that most texts are throughout, eight bytes at a time: checking it a byte
    // at a time was a tenth of a full load.
    qsizetype ascii = 0;
    for (; ascii + 8 <= size; ascii += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + ascii, 8);
        if (word & 0x8080808080808080ULL) break;
        std::memcpy(out + ascii, &word, 8);
    }
    for (; ascii < size && bytes[ascii] < 0x80; ++ascii)
        out[ascii] = char(bytes[ascii]);
    qsizetype length = ascii;
    // Below U+0100 a character is one byte, or the two bytes C2/C3 and one
    // continuation byte.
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
    return length;
}

} // namespace

std::optional<CompactText> CompactText::fromUtf8(QByteArrayView utf8, TextArena* arena, Kind kind) {
    if (utf8.size() > qsizetype(std::numeric_limits<quint32>::max())) return std::nullopt;
    if (arena) {
        char* out = arena->reserve(utf8.size());
        const std::optional<qsizetype> length = toLatin1(utf8, out);
        if (!length) return std::nullopt;
        CompactText text = arena->commit(out, *length);
        text.kind_ = kind;
        return text;
    }
    auto block =
        std::make_shared_for_overwrite<char[]>(size_t(std::max<qsizetype>(utf8.size(), 1)));
    const std::optional<qsizetype> length = toLatin1(utf8, block.get());
    if (!length) return std::nullopt;
    CompactText text;
    text.data_ = block.get();
    text.size_ = quint32(*length);
    text.kind_ = kind;
    text.block_ = std::move(block);
    return text;
}

std::optional<CompactText> CompactText::within(std::shared_ptr<const char[]> owner,
                                               QByteArrayView bytes, Kind kind) {
    if (bytes.size() > qsizetype(std::numeric_limits<quint32>::max())) return std::nullopt;
    CompactText text;
    text.block_ = std::move(owner);
    text.data_ = bytes.data();
    text.size_ = quint32(bytes.size());
    text.kind_ = kind;
    return text;
}

QVariant CompactText::toVariant() const {
    return kind_ == Kind::EncodedUrl ? QVariant(QUrl::fromEncoded(toString().toUtf8()))
                                     : QVariant(toString());
}

void CompactText::decodeInto(QString& out) const {
    out.resize(qsizetype(size_));
    char16_t* units = reinterpret_cast<char16_t*>(out.data());
    const auto* bytes = reinterpret_cast<const unsigned char*>(data_);
    for (qsizetype i = 0; i < qsizetype(size_); ++i)
        units[i] = bytes[i];
}

bool CompactText::isAscii() const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data_);
    unsigned char high = 0;
    for (qsizetype i = 0; i < qsizetype(size_); ++i)
        high |= bytes[i];
    return high < 0x80;
}

std::shared_ptr<char[]> TextArena::newBlock(qsizetype size) {
    char* const block = HugePageBlocks::take(size_t(size));
    return std::shared_ptr<char[]>(
        block, [size](char* held) { HugePageBlocks::release(held, size_t(size)); });
}

char* TextArena::reserve(qsizetype size) {
    if (!block_ || capacity_ - used_ < size) {
        capacity_ = (std::max<qsizetype>(size, 1) + hugePageSize - 1) / hugePageSize * hugePageSize;
        block_ = newBlock(capacity_);
        used_ = 0;
    }
    return block_.get() + used_;
}

CompactText TextArena::commit(const char* data, qsizetype size) {
    CompactText text;
    text.block_ = block_;
    text.data_ = data;
    text.size_ = quint32(size);
    used_ += size;
    return text;
}

} // namespace platform

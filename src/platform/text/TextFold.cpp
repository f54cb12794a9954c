#include "platform/text/TextFold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

namespace platform {

namespace {

bool isMark(UChar32 c) {
    return u_charType(c) == U_NON_SPACING_MARK;
}

// The fold of one code point. A character keeps its own form unless its decomposition has
// marks to drop, so letters without any (Hangul syllables, CJK) come out unchanged.
icu::UnicodeString foldCodePoint(UChar32 c, TextFold::Options options) {
    icu::UnicodeString piece{c};
    if (options & TextFold::CaseInsensitive) piece.foldCase(U_FOLD_CASE_DEFAULT);
    if (!(options & TextFold::DiacriticInsensitive)) return piece;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return piece;
    icu::UnicodeString result;
    for (int32_t i = 0; i < piece.length();) {
        const UChar32 unit = piece.char32At(i);
        i += U16_LENGTH(unit);
        if (isMark(unit)) continue;
        const icu::UnicodeString decomposed = nfd->normalize(icu::UnicodeString{unit}, status);
        icu::UnicodeString base;
        bool marked = false;
        for (int32_t j = 0; j < decomposed.length();) {
            const UChar32 part = decomposed.char32At(j);
            j += U16_LENGTH(part);
            if (isMark(part))
                marked = true;
            else
                base.append(part);
        }
        if (!marked) {
            result.append(unit);
            continue;
        }
        const icu::UnicodeString composed = nfc->normalize(base, status);
        result += U_SUCCESS(status) ? composed : base;
    }
    return result;
}

// The folds of the 65,536 UTF-16 units, 256 at a time and only for the blocks a text touches:
// searches fold every text they look at, and ICU per character would dominate them.
constexpr int kBlockSize = 256;
constexpr int kMaximumUnits = 4;
// A fold longer than kMaximumUnits (none in Unicode today) is asked of ICU each time.
constexpr quint8 kAskICU = 0xFF;

struct Block {
    std::array<std::array<char16_t, kMaximumUnits>, kBlockSize> units;
    std::array<quint8, kBlockSize> lengths;
};

class FoldTable {
public:
    explicit FoldTable(TextFold::Options options)
        : options_(options) {}
    ~FoldTable() {
        for (auto& block : blocks_)
            delete block.load();
    }
    FoldTable(const FoldTable&) = delete;
    FoldTable& operator=(const FoldTable&) = delete;

    const Block& block(char16_t unit) {
        std::atomic<const Block*>& slot = blocks_[unit / kBlockSize];
        if (const Block* ready = slot.load(std::memory_order_acquire)) return *ready;
        auto made = std::make_unique<Block>();
        const char32_t first = char32_t(unit) / kBlockSize * kBlockSize;
        for (int i = 0; i < kBlockSize; ++i) {
            const char32_t c = first + char32_t(i);
            if (QChar::isSurrogate(c)) {
                made->units[i][0] = char16_t(c);
                made->lengths[i] = 1;
                continue;
            }
            const icu::UnicodeString folded = foldCodePoint(UChar32(c), options_);
            if (folded.length() > kMaximumUnits) {
                made->lengths[i] = kAskICU;
                continue;
            }
            std::copy_n(folded.getBuffer(), folded.length(), made->units[i].begin());
            made->lengths[i] = quint8(folded.length());
        }
        const Block* expected = nullptr;
        if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
            return *made.release();
        return *expected; // another thread was quicker
    }

private:
    TextFold::Options options_;
    std::array<std::atomic<const Block*>, 0x10000 / kBlockSize> blocks_{};
};

FoldTable& tableFor(TextFold::Options options) {
    static FoldTable caseOnly(TextFold::CaseInsensitive);
    static FoldTable diacriticsOnly(TextFold::DiacriticInsensitive);
    static FoldTable both(TextFold::CaseInsensitive | TextFold::DiacriticInsensitive);
    if (!(options & TextFold::DiacriticInsensitive)) return caseOnly;
    return (options & TextFold::CaseInsensitive) ? both : diacriticsOnly;
}

// Appends UTF-16 units to `out`, growing it geometrically; the caller truncates at the end.
class Writer {
public:
    Writer(QString& out, qsizetype expected)
        : out_(out) {
        out_.resize(expected);
        data_ = out_.data();
    }
    void put(char16_t unit) {
        reserve(1);
        data_[length_++] = QChar(unit);
    }
    void put(const char16_t* units, qsizetype count) {
        reserve(count);
        std::copy_n(units, count, reinterpret_cast<char16_t*>(data_) + length_);
        length_ += count;
    }
    void finish() { out_.truncate(length_); }

private:
    void reserve(qsizetype count) {
        if (length_ + count <= out_.size()) return;
        out_.resize(std::max(out_.size() * 2, length_ + count));
        data_ = out_.data();
    }
    QString& out_;
    QChar* data_ = nullptr;
    qsizetype length_ = 0;
};

void putICU(Writer& writer, UChar32 c, TextFold::Options options) {
    const icu::UnicodeString folded = foldCodePoint(c, options);
    writer.put(folded.getBuffer(), folded.length());
}

} // namespace

void TextFold::foldInto(QStringView text, Options options, QString& out) {
    if (!options) {
        out = text.toString();
        return;
    }
    const bool cases = options & CaseInsensitive;
    FoldTable& table = tableFor(options);
    Writer writer(out, text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            // Most library text is ASCII: only its capitals change.
            writer.put((cases && unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit);
        } else if (!QChar::isSurrogate(unit)) {
            const Block& block = table.block(unit);
            const int index = unit % kBlockSize;
            const quint8 length = block.lengths[index];
            if (length == kAskICU)
                putICU(writer, UChar32(unit), options);
            else
                writer.put(block.units[index].data(), length);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            putICU(writer, UChar32(QChar::surrogateToUcs4(unit, text[i + 1].unicode())), options);
            ++i;
        } else {
            writer.put(unit); // a lone surrogate stays as it is
        }
    }
    writer.finish();
}

QString TextFold::folded(QStringView text, Options options) {
    QString result;
    foldInto(text, options, result);
    return result;
}

} // namespace platform

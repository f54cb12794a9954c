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

// Blocks are never freed: they live as long as the process, so a fold that runs while the
// program exits never meets a freed one.
class FoldTable {
public:
    explicit FoldTable(TextFold::Options options)
        : options_(options) {}
    FoldTable(const FoldTable&) = delete;
    FoldTable& operator=(const FoldTable&) = delete;

    const Block& block(char16_t unit) {
        if (const Block* ready = blocks_[unit / kBlockSize].load(std::memory_order_acquire))
            return *ready;
        return build(unit / kBlockSize);
    }

private:
    Q_DECL_COLD_FUNCTION const Block& build(int high) {
        auto made = std::make_unique<Block>();
        const char32_t first = char32_t(high) * kBlockSize;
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
        if (blocks_[high].compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
            return *made.release();
        return *expected; // another thread was quicker
    }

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

// Makes room in `out` for `needed` units in all, doubling at least; answers its data.
Q_DECL_COLD_FUNCTION char16_t* grow(QString& out, qsizetype needed) {
    out.resize(std::max(out.size() * 2, needed));
    return reinterpret_cast<char16_t*>(out.data());
}

} // namespace

void TextFold::foldInto(QStringView text, Options options, QString& out) {
    if (!options) {
        out = text.toString();
        return;
    }
    const char16_t lower = (options & CaseInsensitive) ? 32 : 0;
    FoldTable& table = tableFor(options);
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    // Written through a pointer, with room checked before each piece: this runs over every
    // text a search looks at.
    out.resize(size);
    char16_t* data = reinterpret_cast<char16_t*>(out.data());
    qsizetype capacity = size;
    qsizetype length = 0;
    const auto room = [&](qsizetype count) {
        if (length + count > capacity) {
            data = grow(out, length + count);
            capacity = out.size();
        }
    };
    const auto put = [&](const icu::UnicodeString& piece) {
        room(piece.length());
        std::copy_n(piece.getBuffer(), piece.length(), data + length);
        length += piece.length();
    };
    for (qsizetype i = 0; i < size;) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            // Most library text is ASCII, where only capitals change and one unit gives one:
            // a run of it needs no more room than the rest of the text.
            room(size - i);
            for (; i < size && units[i] < 0x80; ++i) {
                const char16_t ascii = units[i];
                data[length++] = char16_t(ascii + (char16_t(ascii - u'A') < 26 ? lower : 0));
            }
        } else if (!QChar::isSurrogate(unit)) {
            const Block& block = table.block(unit);
            const int index = unit % kBlockSize;
            const quint8 folded = block.lengths[index];
            if (folded == kAskICU) {
                put(foldCodePoint(UChar32(unit), options));
            } else {
                // Always the whole entry: one fixed-size copy, of which `folded` units count.
                room(kMaximumUnits);
                std::copy_n(block.units[index].data(), kMaximumUnits, data + length);
                length += folded;
            }
            ++i;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size &&
                   QChar::isLowSurrogate(units[i + 1])) {
            put(foldCodePoint(UChar32(QChar::surrogateToUcs4(unit, units[i + 1])), options));
            i += 2;
        } else {
            room(1);
            data[length++] = unit; // a lone surrogate stays as it is
            ++i;
        }
    }
    out.truncate(length);
}

QString TextFold::folded(QStringView text, Options options) {
    QString result;
    foldInto(text, options, result);
    return result;
}

} // namespace platform

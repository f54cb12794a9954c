#include "platform/store/FoldedSearch.h"

#include <emmintrin.h>

namespace platform {

namespace {

bool isAscii(QStringView text) {
    for (const QChar unit : text)
        if (unit.unicode() >= 0x80) return false;
    return true;
}

} // namespace

std::optional<bool> FoldedSearch::contains(QStringView text, QStringView foldedTerm,
                                           bool ignoreCase) {
    const qsizetype termSize = foldedTerm.size();
    if (termSize == 0) return std::nullopt;
    if (!isAscii(foldedTerm)) {
        // An ASCII text folds to ASCII, which cannot hold the term.
        if (isAscii(text)) return false;
        return std::nullopt;
    }
    const char16_t* units = text.utf16();
    const char16_t* term = foldedTerm.utf16();
    const qsizetype size = text.size();
    const qsizetype last = size - termSize; // the last place a match can start
    const char16_t first = term[0];
    const char16_t capitals = ignoreCase ? 32 : 0;
    const char16_t firstUpper =
        ignoreCase && char16_t(first - u'a') < 26 ? char16_t(first - 32) : first;
    // Whether the rest of the term follows at `at` (ASCII units only).
    const auto restMatches = [&](qsizetype at) {
        for (qsizetype j = 1; j < termSize; ++j) {
            const char16_t unit = units[at + j];
            if (char16_t(unit + (char16_t(unit - u'A') < 26 ? capitals : 0)) != term[j])
                return false;
        }
        return true;
    };
    // Eight units at a time: candidates for the first letter, and any non-ASCII unit seen.
    const __m128i lower = _mm_set1_epi16(short(first));
    const __m128i upper = _mm_set1_epi16(short(firstUpper));
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    __m128i foreign = _mm_setzero_si128();
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        foreign = _mm_or_si128(foreign, _mm_and_si128(block, high));
        int candidates = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi16(block, lower), _mm_cmpeq_epi16(block, upper)));
        while (candidates) {
            const qsizetype at = i + __builtin_ctz(unsigned(candidates)) / 2;
            candidates &= candidates - 1;
            candidates &= candidates - 1; // both bytes of the unit
            if (at <= last && restMatches(at)) return true;
        }
    }
    bool nonAscii = _mm_movemask_epi8(_mm_cmpeq_epi16(foreign, _mm_setzero_si128())) != 0xFFFF;
    for (; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit >= 0x80) nonAscii = true;
        if ((unit == first || unit == firstUpper) && i <= last && restMatches(i)) return true;
    }
    if (nonAscii) return std::nullopt;
    return false;
}

} // namespace platform

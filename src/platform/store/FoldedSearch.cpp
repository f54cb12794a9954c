/*
 * Looks for a folded term directly in the units of UTF-16 or Latin-1 text, folding only ASCII
 * capitals on the way. Both overloads first settle an empty or non-ASCII term, then hand the units
 * to one search template, which Lanes adapts to the unit's width. The search compares whole
 * blocks, checks the few candidate places unit by unit and finishes the end of the text with a
 * plain loop.
 */
#include "platform/store/FoldedSearch.h"

#include <emmintrin.h>

namespace platform {

namespace {

bool isAscii(QStringView text) {
    for (const QChar unit : text)
        if (unit.unicode() >= 0x80) return false;
    return true;
}

// SSE2 for 16-bit units (UTF-16) and for bytes (Latin-1): sixteen bytes at a time.
template <class Unit> struct Lanes;
template <> struct Lanes<char16_t> {
    static constexpr int count = 8;
    static __m128i splat(char16_t unit) { return _mm_set1_epi16(short(unit)); }
    static __m128i equal(__m128i a, __m128i b) { return _mm_cmpeq_epi16(a, b); }
    static __m128i high() { return _mm_set1_epi16(short(0xFF80)); }
};
template <> struct Lanes<unsigned char> {
    static constexpr int count = 16;
    static __m128i splat(unsigned char unit) { return _mm_set1_epi8(char(unit)); }
    static __m128i equal(__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); }
    static __m128i high() { return _mm_set1_epi8(char(0x80)); }
};

// The term must be ASCII, already folded and not empty, since its first and last units are read
// straight away.
template <class Unit>
std::optional<bool> search(const Unit* units, qsizetype size, QStringView foldedTerm,
                           bool ignoreCase) {
    using L = Lanes<Unit>;
    const char16_t* term = foldedTerm.utf16();
    const qsizetype termSize = foldedTerm.size();
    const char16_t capitals = ignoreCase ? 32 : 0;
    const auto upper = [&](char16_t unit) {
        return ignoreCase && char16_t(unit - u'a') < 26 ? char16_t(unit - 32) : unit;
    };
    const char16_t first = term[0];
    const char16_t last = term[termSize - 1];
    // Whether the term follows at `at` (ASCII units only).
    const auto matchesAt = [&](qsizetype at) {
        for (qsizetype j = 0; j < termSize; ++j) {
            const char16_t unit = units[at + j];
            // With the case kept `capitals` is 0, so a capital matches only itself; otherwise 'Q'
            // (81) becomes 'q' (113) before the comparison.
            if (char16_t(unit + (char16_t(unit - u'A') < 26 ? capitals : 0)) != term[j])
                return false;
        }
        return true;
    };
    // A block at a time: places where the term's first and last letters both stand, and any
    // non-ASCII unit seen; few places pass both, so few are checked unit by unit.
    const __m128i firstLower = L::splat(first);
    const __m128i firstUpper = L::splat(upper(first));
    const __m128i lastLower = L::splat(last);
    const __m128i lastUpper = L::splat(upper(last));
    const __m128i high = L::high();
    __m128i foreign = _mm_setzero_si128();
    qsizetype i = 0;
    // The bound keeps the tail load, termSize - 1 units further on, inside the text. With 20 bytes
    // and a term of 3, the block at 0 runs (0 + 2 + 16 <= 20) and the last loop takes places 16 to
    // 19.
    for (; i + termSize - 1 + L::count <= size; i += L::count) {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i tail =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + termSize - 1));
        // Units seen only by the tail load need no check here: they come up in a later block or in
        // the last loop.
        foreign = _mm_or_si128(foreign, _mm_and_si128(head, high));
        const __m128i both =
            _mm_and_si128(_mm_or_si128(L::equal(head, firstLower), L::equal(head, firstUpper)),
                          _mm_or_si128(L::equal(tail, lastLower), L::equal(tail, lastUpper)));
        unsigned candidates = unsigned(_mm_movemask_epi8(both));
        while (candidates) {
            // The mask has one bit per byte, so for UTF-16 bit 6 means unit 3, and bits 6 and 7
            // are cleared together when that place fails.
            const int bit = __builtin_ctz(candidates);
            if (matchesAt(i + bit / int(sizeof(Unit)))) return true;
            candidates &= ~(((1u << sizeof(Unit)) - 1) << bit); // every byte of the unit
        }
    }
    bool nonAscii = _mm_movemask_epi8(_mm_cmpeq_epi8(foreign, _mm_setzero_si128())) != 0xFFFF;
    // Runs past the last place where the term fits, so that a non-ASCII unit at the very end is
    // still noticed.
    for (qsizetype at = i; at < size; ++at) {
        if (units[at] >= 0x80) nonAscii = true;
        if (at + termSize <= size && matchesAt(at)) return true;
    }
    if (nonAscii) return std::nullopt;
    return false;
}

} // namespace

std::optional<bool> FoldedSearch::contains(QStringView text, QStringView foldedTerm,
                                           bool ignoreCase) {
    if (foldedTerm.isEmpty()) return std::nullopt;
    if (!isAscii(foldedTerm)) {
        // An ASCII text folds to ASCII, which cannot hold the term.
        if (isAscii(text)) return false;
        return std::nullopt;
    }
    return search(text.utf16(), text.size(), foldedTerm, ignoreCase);
}

std::optional<bool> FoldedSearch::contains(QLatin1StringView text, QStringView foldedTerm,
                                           bool ignoreCase) {
    if (foldedTerm.isEmpty()) return std::nullopt;
    const auto* units = reinterpret_cast<const unsigned char*>(text.data());
    if (!isAscii(foldedTerm)) {
        for (qsizetype i = 0; i < text.size(); ++i)
            if (units[i] >= 0x80) return std::nullopt;
        return false;
    }
    return search(units, text.size(), foldedTerm, ignoreCase);
}

} // namespace platform

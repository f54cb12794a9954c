#pragma once

#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Reading NCBI's PMC-ids CSV file: a gigabyte of lines, read in large blocks and split in place
// as byte views, so that a line costs no allocation.
namespace app::pubmedcsv {

constexpr int fieldCount = 12;
using Fields = std::array<std::string_view, fieldCount>;

namespace detail {

// The separators among `count` bytes (at most 16): bit i of the first set where byte i is a
// comma, of the second where it is a line break.
inline std::pair<std::uint32_t, std::uint32_t> separatorsIn(const char* bytes, int count) {
    std::uint32_t commas = 0;
    std::uint32_t breaks = 0;
    for (int i = 0; i < count; ++i) {
        if (bytes[i] == ',') commas |= 1u << i;
        if (bytes[i] == '\n') breaks |= 1u << i;
    }
    return {commas, breaks};
}

// The same for sixteen bytes.
inline std::pair<std::uint32_t, std::uint32_t> separators16(const char* bytes) {
#if defined(__SSE2__)
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return {std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(',')))),
            std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))))};
#else
    return separatorsIn(bytes, 16);
#endif
}

} // namespace detail

// Hands each line of the device to `row(line, fields)`: `line` without its "\n", `fields` its
// twelve fields when the line, without a final "\r", splits at every comma (quotes mean
// nothing) into exactly twelve, else null. Reads `blockSize` bytes at a time; the views live
// until `row` returns. The last line may lack its break. False when the device fails to read;
// the lines before the failure have been handed on.
//
// One pass over each block finds the commas and the breaks together, sixteen bytes at a time;
// a line that crosses blocks is carried over with what was found of it, never scanned twice.
//
// With `byteLimit` at zero or more, reads at most that many bytes from the device's position, as
// if the device ended there: a stretch of the file that another reader continues.
template <class RowHandler>
bool readRows(QIODevice& device, qint64 blockSize, qint64 byteLimit, RowHandler&& row) {
    // One allocation for the whole file: it grows only for a line longer than a block.
    std::vector<char> buffer;
    qsizetype kept = 0; // the unfinished line at the buffer's start
    Fields fields;
    std::array<qsizetype, fieldCount - 1> commas{}; // offsets of the line's first eleven
    int commaCount = 0;
    qsizetype scanned = 0; // bytes of the buffer already looked at
    const auto handOn = [&](const char* data, qsizetype lineStart, qsizetype end) {
        const std::string_view line(data + lineStart, size_t(end - lineStart));
        if (commaCount != fieldCount - 1) {
            row(line, static_cast<const Fields*>(nullptr));
            return;
        }
        if (data[end - 1] == '\r') --end; // after the last comma, so never the line's start
        qsizetype from = lineStart;
        for (int i = 0; i < fieldCount - 1; ++i) {
            fields[size_t(i)] = std::string_view(data + from, size_t(commas[size_t(i)] - from));
            from = commas[size_t(i)] + 1;
        }
        fields[fieldCount - 1] = std::string_view(data + from, size_t(end - from));
        row(line, static_cast<const Fields*>(&fields));
    };
    for (;;) {
        if (qsizetype(buffer.size()) < kept + blockSize) buffer.resize(size_t(kept + blockSize));
        const qint64 wanted = byteLimit < 0 ? blockSize : std::min(blockSize, byteLimit);
        const qint64 got = wanted > 0 ? device.read(buffer.data() + kept, wanted) : 0;
        if (got < 0) return false;
        if (byteLimit > 0) byteLimit -= got;
        const char* const data = buffer.data();
        const qsizetype size = kept + qsizetype(got);
        qsizetype lineStart = 0;
        const auto endLine = [&](qsizetype at) {
            handOn(data, lineStart, at);
            lineStart = at + 1;
            commaCount = 0;
        };
        // The commas of a line are taken a run at a time, between its breaks: a comma is one
        // step, with no second look at its byte.
        const auto addCommas = [&](std::uint32_t bits, qsizetype base) {
            for (; bits && commaCount < fieldCount - 1; bits &= bits - 1)
                commas[size_t(commaCount++)] = base + std::countr_zero(bits);
            if (bits) commaCount = std::min(fieldCount, commaCount + std::popcount(bits));
        };
        const auto take = [&](std::pair<std::uint32_t, std::uint32_t> found, qsizetype base) {
            auto [commaBits, breakBits] = found;
            for (; breakBits; breakBits &= breakBits - 1) {
                const int end = std::countr_zero(breakBits);
                addCommas(commaBits & ((1u << end) - 1), base);
                commaBits &= ~((2u << end) - 1);
                endLine(base + end);
            }
            addCommas(commaBits, base);
        };
        qsizetype at = scanned;
        for (; at + 16 <= size; at += 16)
            take(detail::separators16(data + at), at);
        if (at < size) take(detail::separatorsIn(data + at, int(size - at)), at);
        if (got == 0) {
            if (lineStart < size) handOn(data, lineStart, size);
            return true;
        }
        // The unfinished line waits for the next block with what was found of it.
        std::memmove(buffer.data(), data + lineStart, size_t(size - lineStart));
        kept = size - lineStart;
        for (int i = 0; i < std::min(commaCount, fieldCount - 1); ++i)
            commas[size_t(i)] -= lineStart;
        scanned = size - lineStart;
    }
}

template <class RowHandler> bool readRows(QIODevice& device, qint64 blockSize, RowHandler&& row) {
    return readRows(device, blockSize, -1, std::forward<RowHandler>(row));
}

// The field as a decimal integer: an optional sign, then digits only.
std::optional<int> year(std::string_view field);
// 1 January of the year, 00:00 UTC, in the Gregorian calendar whatever the user's.
std::optional<QDateTime> startOfYear(int year);
// "500K" below 800,000 rows, else "1.0M", "1.5M", …
QString countText(qint64 rows);

} // namespace app::pubmedcsv

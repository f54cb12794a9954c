#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <cmath>
#include <concepts>
#include <optional>

// Byte buffers, numbers and optional strings: cached reads, hexadecimal text, chunks, appending
// to files, rounding and short number texts.
namespace basekit {

// The first non-empty bytes among the cache (first, unless refreshing) and the sources, in order.
// A file URL without a file is skipped; other URLs are fetched (an HTTP answer outside 2xx counts
// as a failed read). The bytes found are written to a file cache when refreshing or when the
// cache file does not exist yet. Absent when no candidate gives bytes. Blocks its thread.
std::optional<QByteArray> contents(const std::optional<QUrl>& cache, const QList<QUrl>& sources,
                                   bool refresh);

// Two lower-case hexadecimal digits per byte, no separator.
QString bytesString(const QByteArray& data);
// Consecutive slices of the size, the last holding the rest. A size below 1 cuts nothing: the
// whole buffer is one chunk.
QList<QByteArray> chunks(const QByteArray& data, qsizetype size);
QByteArray combineChunks(const QList<QByteArray>& chunks);

// Appends the bytes to the file; a missing file is created with exactly the bytes. Any other
// failure to open (no permission, a folder) throws FileError: an existing file is never replaced.
void append(const QByteArray& data, const QUrl& file);

// The bytes parsed as JSON when the top level is an object.
std::optional<QVariantMap> toJSON(const QByteArray& data);

// The value truncated to an integer, then rounded to a multiple of the step (halves away from
// zero): 12.9 to 5 gives 10, 13.0 gives 15. The step must not be zero.
double roundToNearest(double value, double step);
// The value rounded to a multiple of the step, halves away from zero: 15 to 10 gives 20.
template <std::integral T> T roundToNearest(T value, T step) {
    return static_cast<T>(std::round(static_cast<double>(value) / static_cast<double>(step))) *
           step;
}
// The value rounded to the digits after the point (before it when negative), halves away from zero.
double rounded(double value, int digits);
// The value in the user's locale with at most two fraction digits, halves to even, no trailing
// zeros: 3.0 gives "3", 0.125 gives "0.12".
QString stringSuppressingTrailingZero(double value);

// The integer in plain decimal: a minus sign, no grouping.
QString asString(qint64 value);
// The first text when the value is exactly 1, else the second.
QString singular(qint64 value, const QString& singular, const QString& plural);

QString orEmpty(const std::optional<QString>& text);
// The text, or "nil" when absent.
QString orNil(const std::optional<QString>& text);

// The first group of the UUID's upper-case text ("1B4E28BA").
QString abbreviatedString(const QUuid& uuid);
// The UUID's canonical upper-case text.
QString uuidString(const QUuid& uuid);

} // namespace basekit

#pragma once

#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

// Reading NCBI's PMC-ids CSV file: a gigabyte of lines, read in large blocks and split in place
// as byte views, so that a line costs no allocation.
namespace app::pubmedcsv {

constexpr int fieldCount = 12;
using Fields = std::array<std::string_view, fieldCount>;

// Hands each line of the device to `line` without its "\n", reading `blockSize` bytes at a
// time; the views live until `line` returns. The last line may lack its break. False when the
// device fails to read; the lines before the failure have been handed on.
template <class LineHandler>
bool readLines(QIODevice& device, qint64 blockSize, LineHandler&& line) {
    QByteArray buffer;
    for (;;) {
        const qsizetype kept = buffer.size();
        buffer.resize(kept + blockSize);
        const qint64 got = device.read(buffer.data() + kept, blockSize);
        if (got < 0) return false;
        buffer.resize(kept + got);
        const std::string_view data(buffer.constData(), size_t(buffer.size()));
        size_t start = 0;
        for (size_t end; (end = data.find('\n', start)) != std::string_view::npos; start = end + 1)
            line(data.substr(start, end - start));
        if (got == 0) {
            if (start < data.size()) line(data.substr(start));
            return true;
        }
        buffer.remove(0, qsizetype(start)); // the unfinished line waits for the next block
    }
}

// Exactly twelve fields split at every comma (quotes mean nothing), or false.
bool splitFields(std::string_view line, Fields& fields);
// The field as a decimal integer: an optional sign, then digits only.
std::optional<int> year(std::string_view field);
// 1 January of the year, 00:00 UTC, in the Gregorian calendar whatever the user's.
std::optional<QDateTime> startOfYear(int year);
// "500K" below 800,000 rows, else "1.0M", "1.5M", …
QString countText(qint64 rows);

} // namespace app::pubmedcsv

// NCBI's PMC-ids CSV file, a download the user picks: byte 0 picks the block size the file is
// read in (1 to 256 bytes, so lines cross block edges everywhere), the rest is the file. The
// lines handed on must give back the file, fields come exactly for the lines of eleven commas
// (after a final "\r" is dropped) and give the line back, and every year field is read and
// dated.

#include "app/import/PubMedCSV.h"

#include <QBuffer>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

namespace csv = app::pubmedcsv;

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "pubmed csv fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const qint64 blockSize = qint64(data[0]) + 1;
    const QByteArray file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QBuffer device;
    device.setData(file);
    device.open(QIODevice::ReadOnly);

    std::string joined;
    bool first = true;
    const bool read =
        csv::readRows(device, blockSize, [&](std::string_view line, const csv::Fields* fields) {
            if (!first) joined += '\n';
            first = false;
            joined.append(line);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const bool twelve = std::count(line.begin(), line.end(), ',') == csv::fieldCount - 1;
            require(twelve == (fields != nullptr), "fields given for a line not of twelve");
            if (!fields) return;
            std::string again((*fields)[0]);
            for (int i = 1; i < csv::fieldCount; ++i)
                again.append(",").append((*fields)[size_t(i)]);
            require(again == line, "fields do not give back the line");
            if (const std::optional<int> year = csv::year((*fields)[3]))
                (void)csv::startOfYear(*year);
        });
    require(read, "a buffer failed to read");
    if (file.endsWith('\n')) joined += '\n';
    require(joined == file.toStdString(), "lines do not give back the file");
    (void)csv::countText(qint64(size) * 100'000);
    return 0;
}

// Library backups, which the user may pick from anywhere: the input is a backup document given
// to the strict reader. A document it accepts must write back (with the backup's own writer)
// to a document that reads as the same records, so nothing the reader takes is lost or
// unreadable on the next restore. The input is also one paper record: whatever the direct
// reading of its bytes gives, the parser's reading must give too, and every URL it holds as
// bytes must be the bytes the parser's URL encodes to. And the input is one URL text: when the
// direct reading would take it as its own encoding, parsing must take it and encode it to the
// same bytes.

#include "app/exchange/ExchangeError.h"
#include "app/exchange/ExchangeValues.h"
#include "app/exchange/JsonWriter.h"
#include "app/exchange/LibraryBackupReader.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "backup reader fuzz: %s\n", what);
    std::abort();
}

QByteArray written(const app::LibraryBackup& backup) {
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    app::JsonWriter writer(device);
    writer.beginObject();
    writer.key(QStringLiteral("date"));
    writer.value(QStringLiteral("2024-01-01T00:00:00Z"));
    writer.key(QStringLiteral("papers"));
    writer.beginArray();
    for (const app::PaperBackup& paper : backup.papers)
        paper.write(writer);
    writer.endArray();
    writer.key(QStringLiteral("version"));
    writer.value(backup.version);
    writer.endObject();
    writer.finish();
    return bytes;
}

void printDifference(const app::PaperBackup& first, const app::PaperBackup& second) {
    std::fprintf(stderr, "%s\n%s\n", QJsonDocument(first.toJson()).toJson().constData(),
                 QJsonDocument(second.toJson()).toJson().constData());
}

// A URL the direct reading holds is the encoded form of the parser's.
void compareURLs(const std::optional<app::BackupURL>& direct,
                 const std::optional<app::BackupURL>& parsed) {
    if (!direct) return;
    require(parsed && !parsed->compact(), "the parser holds no URL of its own");
    const platform::CompactText* bytes = direct->compact();
    require(bytes && bytes->view() == QLatin1StringView(parsed->value().toEncoded()),
            "a URL held as other bytes than its encoding");
}

// The two readings of one record agree on every record the direct one takes.
void compareReadings(const QByteArray& record) {
    const std::optional<app::PaperBackup> direct = app::readPaperRecordDirectly(record);
    if (!direct) return;
    app::PaperBackup parsed;
    try {
        parsed = app::readPaperRecord(record, 0);
    } catch (const app::ExchangeError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        require(false, "the parser refuses a record read directly");
    }
    if (!(parsed == *direct)) printDifference(parsed, *direct);
    require(parsed == *direct, "the readings differ");
    compareURLs(direct->url, parsed.url);
    compareURLs(direct->pdfURL, parsed.pdfURL);
}

// A URL text taken without parsing is what parsing it gives.
void comparePlainURL(const QByteArray& text) {
    if (!app::isPlainEncodedURL(text)) return;
    const std::optional<QUrl> url = app::exchangeURL(QString::fromLatin1(text));
    require(url && url->toEncoded() == text, "a plain URL that parses to other bytes");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    compareReadings(bytes);
    comparePlainURL(bytes);
    app::LibraryBackup backup;
    try {
        backup = app::readLibraryBackup(bytes);
    } catch (const app::ExchangeError& error) {
        require(!error.message().isEmpty(), "a refusal without a reason");
        return 0;
    }
    app::LibraryBackup again;
    try {
        again = app::readLibraryBackup(written(backup));
    } catch (const app::ExchangeError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        require(false, "the written backup does not read back");
    }
    require(again.version == backup.version, "version changed");
    if (again.papers != backup.papers)
        for (qsizetype i = 0; i < backup.papers.size(); ++i)
            if (!(again.papers.value(i) == backup.papers[i]))
                printDifference(backup.papers[i], again.papers.value(i));
    require(again.papers == backup.papers, "records changed");
    return 0;
}

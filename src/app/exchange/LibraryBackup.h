#pragma once

#include "platform/store/CompactText.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <variant>

// The records of a library backup: one JSON document of every paper with its further data, the
// labels of its tags and the metadata of its PDF records (never the files: a record's uuid
// names its file in the PDFs folder). Each record's keys are its field names. A required field
// is always written; an optional one only when present, never as null. The writer builds them
// from the library (LibraryBackupWriter.h), the reader from a document (LibraryBackupReader.h).
namespace app {

class JsonWriter;

// A text or URL of a record that a restore hands to the store as it is, in either of two forms:
// bytes as the direct reading of a record found them (a text's Latin-1, a URL's encoded form:
// every URL a backup holds is ASCII), which the store holds and saves as they are, or the value
// itself (a text beyond Latin-1, the parser's reading, the writer's records). Equal by value,
// whatever the form.
template <class Value> class BackupValue {
public:
    BackupValue() = default;
    BackupValue(Value value)
        : value_(std::move(value)) {}
    explicit BackupValue(platform::CompactText bytes)
        : value_(std::move(bytes)) {}

    // As the store reads the bytes.
    Value value() const {
        if (const platform::CompactText* bytes = compact())
            return bytes->toVariant().template value<Value>();
        return std::get<Value>(value_);
    }
    // The bytes; null when the value is held itself.
    const platform::CompactText* compact() const {
        return std::get_if<platform::CompactText>(&value_);
    }
    bool operator==(const BackupValue& other) const { return value() == other.value(); }

private:
    std::variant<Value, platform::CompactText> value_;
};

using BackupText = BackupValue<QString>;
using BackupURL = BackupValue<QUrl>;

struct PDFBackup {
    std::optional<QUuid> uuid;
    std::optional<QDateTime> dateAdded;
    bool active = false;
    std::optional<QString> label;

    QJsonObject toJson() const;
    // The same object streamed, as the backup file holds it.
    void write(JsonWriter& writer) const;
    bool operator==(const PDFBackup&) const = default;
};

struct SupplementaryBackup {
    std::optional<BackupText> abstract;
    std::optional<BackupText> doi;
    std::optional<QString> keywords;
    std::optional<QDateTime> lastOpened;
    std::optional<BackupText> notes;
    std::optional<BackupText> pmcID;
    bool priorityRead = false;
    std::optional<BackupText> pubMedID;
    qint16 rating = 0;
    bool openAccess = false;
    std::optional<QDateTime> readDate;

    QJsonObject toJson() const;
    // The same object streamed, as the backup file holds it.
    void write(JsonWriter& writer) const;
    bool operator==(const SupplementaryBackup&) const = default;
};

struct PaperBackup {
    std::optional<BackupText> authors;
    std::optional<QDateTime> dateAdded;
    std::optional<BackupText> journal;
    std::optional<BackupURL> pdfURL;
    std::optional<QDateTime> publicationDate;
    bool read = false;
    std::optional<BackupText> title;
    std::optional<BackupURL> url;
    QStringList tags; // labelled tags only
    std::optional<SupplementaryBackup> supplementaryData;
    QList<PDFBackup> pdfs;

    QJsonObject toJson() const;
    // The same object streamed, as the backup file holds it.
    void write(JsonWriter& writer) const;
    bool operator==(const PaperBackup&) const = default;
};

struct LibraryBackup {
    static constexpr qint64 currentVersion = 1;

    qint64 version = currentVersion; // read, never used
    QDateTime date;                  // when the backup was made; read, never used
    QList<PaperBackup> papers;
};

} // namespace app

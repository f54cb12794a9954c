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

// A text of a record that a restore hands to the store as it is, in either of two forms:
// Latin-1 bytes as the direct reading of a record found them, which the store holds and saves
// as they are, or a QString (a text beyond Latin-1, the parser's reading, the writer's
// records). Equal by text, whatever the form.
class BackupText {
public:
    BackupText() = default;
    BackupText(QString text)
        : text_(std::move(text)) {}
    explicit BackupText(platform::CompactText text)
        : text_(std::move(text)) {}

    QString toString() const;
    // The bytes; null when the text is held as a QString.
    const platform::CompactText* compact() const {
        return std::get_if<platform::CompactText>(&text_);
    }
    bool operator==(const BackupText& other) const;

private:
    std::variant<QString, platform::CompactText> text_;
};

// A URL of a record: its encoded form as bytes when the direct reading of a record found it
// (every URL a backup holds is ASCII), which a restore hands to the store as they are, or a
// QUrl. Equal by URL, whatever the form.
class BackupURL {
public:
    BackupURL() = default;
    BackupURL(QUrl url)
        : url_(std::move(url)) {}
    explicit BackupURL(platform::CompactText encoded)
        : url_(std::move(encoded)) {}

    QUrl toUrl() const;
    // The encoded bytes; null when the URL is held as a QUrl.
    const platform::CompactText* compact() const {
        return std::get_if<platform::CompactText>(&url_);
    }
    bool operator==(const BackupURL& other) const { return toUrl() == other.toUrl(); }

private:
    std::variant<QUrl, platform::CompactText> url_;
};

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

#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace platform {
class SqliteDatabase;
}

namespace benchsupport {

// Writes a Verbisto library the way its Core Data store lays it out, for tests, benchmarks
// and the developer tool: the folder "Verbisto" with the SQLite file "Database" (tables
// Z<ENTITY> with Z_PK, Z_ENT, Z_OPT and Z<KEY> columns, join tables for the to-many
// relationships) and PDFs under "Indexed Articles/<G1>/…/<G5>/<UUID>.pdf". The version-4
// layout lacks the notes and read columns.
class VerbistoFixture {
public:
    enum class Journal { Delete, WAL };

    struct Article {
        // Stored as given, by key ("title", "authors", "journal", "dateAdded", "datePublished",
        // "doi", "pmid", "pmcid", "notes", "read", "rating"): a QDateTime as Core Data's REAL
        // seconds since 2001-01-01Z, a bool as 0/1, a QByteArray as a blob, a string as text,
        // numbers as numbers; a key missing stays NULL.
        QVariantMap values;
        QStringList keywords; // names; equal names share one keyword row
        QStringList albums;   // names; equal names share one album row
        // The media row's "uuid" text; the PDF is written at its place when given too.
        std::optional<QString> mediaUUID;
        std::optional<QByteArray> pdf;
    };

    // Makes "<parent>/Verbisto" and its store. In the WAL journal the rows added stay in the
    // "-wal" file beside the store, also after close(), for as long as the fixture exists.
    VerbistoFixture(const QString& parentFolder, bool version4, Journal journal = Journal::Delete);
    ~VerbistoFixture();

    QString libraryFolder() const { return folder_; }
    QString storePath() const;
    qint64 addArticle(const Article& article);
    // Runs a statement on the store (a test's way to break it).
    void execute(const QString& sql);
    // Closes the store (in the WAL journal its connection stays open until the fixture goes);
    // nothing can be added afterwards.
    void close();

    // A plausible article numbered n, with keywords, albums and (with a PDF) its file.
    static Article sample(int n, const std::optional<QByteArray>& pdf);

private:
    qint64 lastRow();
    qint64 row(QHash<QString, qint64>& cache, const QString& table, int entity,
               const QString& name);

    QString folder_;
    bool version4_;
    bool wal_;
    std::unique_ptr<platform::SqliteDatabase> database_;
    std::unique_ptr<platform::SqliteDatabase> keeper_;
    QHash<QString, qint64> keywords_;
    QHash<QString, qint64> albums_;
};

} // namespace benchsupport

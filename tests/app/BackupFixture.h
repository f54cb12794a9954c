/*
 * Gives backup and restore tests their data at both ends: stored objects to write out, and
 * hand-built JSON to read in. A round trip starts with papers in the inherited context, turns a
 * library into bytes in memory with backupBytes, and restores those bytes into a context from
 * emptyLibrary. The JSON helpers nest instead: supplementary data and records go into an array
 * that document wraps. Objects planted here live in the shared context, and pdf leaves saving to
 * its caller.
 */
#pragma once

#include "Library.h"

#include "app/exchange/LibraryBackupWriter.h"
#include "app/exchange/LibraryRestore.h"

#include "basekit/DataHelpers.h"
#include "basekit/StringHelpers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace app {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RestoreResult. Without it, a failed comparison would print raw bytes instead of the three
// counts.
inline void PrintTo(const RestoreResult& result, std::ostream* out) {
    *out << result.added << " added, " << result.skipped << " skipped, " << result.missingPDFs
         << " missing";
}
} // namespace app

// A library with a folder of its own for backups, a second library file to restore into, and
// the one fixture library that the golden backup holds.
class BackupFixture : public Library {
protected:
    // The trailing Z in the text is what makes the result UTC. Text that doesn't parse gives an
    // invalid date, not a test failure.
    static QDateTime utc(const char* text) {
        return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    }

    // Three papers: every value present (a millisecond date, a URL with slashes, an unlabelled
    // tag, a PDF without uuid), every optional value absent, and one whose further data is gone.
    void plantFixture() {
        app::Paper* full = paper(QStringLiteral("Full \"quoted\" title/with slash"));
        full->setAuthors(QStringLiteral("Smith J; Doe A"));
        full->setJournal(QStringLiteral("Journal of Tests"));
        full->setPublicationDate(utc("2021-06-01T00:00:00Z"));
        full->setDateAdded(utc("2024-03-05T10:20:30.456Z"));
        full->setUrl(QUrl(QStringLiteral("https://example.org/articles/10.1000/xyz?x=1")));
        full->setPdfURL(QUrl(QStringLiteral("https://example.org/pdf/xyz.pdf")));
        full->setRead(true);
        app::Supplementary* more = full->supplementaryData();
        // The newline, the tab and the non-ASCII letter can't all pass through JSON unless
        // escaping and UTF-8 encoding both work.
        more->setAbstract(QStringLiteral("Line one\nline two\ttabbed é"));
        more->setDoi(QStringLiteral("10.1000/xyz"));
        more->setKeywords(QStringLiteral("alpha, beta"));
        more->setLastOpened(utc("2024-04-01T08:00:00Z"));
        more->setNotes(QStringLiteral("# Notes\n[link](https://example.org/a/b)"));
        more->setPmcID(QStringLiteral("PMC123"));
        more->setPriorityRead(true);
        more->setPubMedID(QStringLiteral("456"));
        more->setRating(-3);
        more->setOpenAccess(true);
        more->setReadDate(utc("2024-04-02T09:30:00Z"));
        // Zeta is attached before Alpha, so the order of attachment differs from the alphabetical
        // one.
        tag(QStringLiteral("Zeta"))->addPapersObject(full);
        tag(QStringLiteral("Alpha"))->addPapersObject(full);
        context->insertObject<app::Tag>(app::Tag::entityName())->addPapersObject(full);
        pdf(full, QUuid::fromString(QStringLiteral("1234abcd-0000-4000-8000-00000000000a")),
            QStringLiteral("Main"), true);
        pdf(full, std::nullopt, std::nullopt, false);

        app::Paper* bare = paper(QString());
        // A null QString is still a value inside an optional; only nullopt makes the title absent.
        bare->setTitle(std::nullopt);
        bare->setDateAdded(std::nullopt);

        app::Paper* lost = paper(QStringLiteral("Lost its further data"));
        lost->setDateAdded(utc("2020-01-01T00:00:00Z"));
        // Only the further data is deleted; the paper itself stays, and the save below stores it
        // in that state.
        context->deleteObject(lost->supplementaryData());
        context->save();
    }

    app::PDF* pdf(app::Paper* owner, const std::optional<QUuid>& uuid,
                  const std::optional<QString>& label, bool active) {
        auto* made = context->insertObject<app::PDF>(app::PDF::entityName());
        made->setUuid(uuid);
        made->setLabel(label);
        made->setActive(active);
        made->setDateAdded(utc("2024-03-06T00:00:00Z"));
        made->setPaper(owner);
        return made;
    }

    // Puts a file where the PDF record of the uuid looks for it.
    static void placePDFFile(const QUuid& uuid) {
        const QString name = basekit::uuidString(uuid);
        const QString folder = app::PDF::defaultPDFsURL().toLocalFile() + u'/' +
                               basekit::folderPathFromUUID(name, false);
        // Creates missing parent folders too, and succeeds when the folder already exists, so
        // files can share one.
        QDir().mkpath(folder);
        QFile file(folder + u'/' + name + QStringLiteral(".pdf"));
        // A failed ASSERT returns from this function only, which must therefore return void; the
        // calling test runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4");
    }

    QByteArray backupBytes(platform::ManagedObjectContext& library, const QDateTime& now) {
        QByteArray bytes;
        QBuffer device(&bytes);
        device.open(QIODevice::WriteOnly);
        // The caller supplies the date, so a test that passes a fixed one doesn't depend on the
        // clock.
        app::writeLibraryBackup(app::papersToBackUp(library), device, now);
        return bytes;
    }

    // A second, empty library file in this test's folder.
    std::shared_ptr<platform::ManagedObjectContext> emptyLibrary() {
        // The random name lets one test open several libraries side by side, as a source and a
        // target, without sharing a file.
        return platform::ManagedObjectContext::create(platform::PersistentStore::open(
            folder.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".sqlite"),
            app::libraryModel()));
    }

    // A document of the records, with the required root keys.
    static QByteArray document(const QJsonArray& papers, const QJsonValue& version = 1) {
        // The version is a QJsonValue, so a test can also pass a string or null in place of the
        // number.
        return QJsonDocument(QJsonObject{{"version", version},
                                         {"date", "2024-01-01T00:00:00Z"},
                                         {"papers", papers}})
            .toJson();
    }

    // A paper record with the required keys and the given extra ones.
    static QJsonObject record(const QJsonObject& extra = {}) {
        QJsonObject made{{"read", false}, {"tags", QJsonArray()}, {"pdfs", QJsonArray()}};
        // Inserting an existing key replaces its value: an extra {"read", true} gives a record
        // with read true and both arrays still empty. Extras can override a required key but not
        // remove it.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            made.insert(it.key(), it.value());
        return made;
    }

    static QJsonObject supplementary(const QJsonObject& extra = {}) {
        QJsonObject made{{"priorityRead", false}, {"rating", 0}, {"openAccess", false}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            made.insert(it.key(), it.value());
        return made;
    }

    int count(platform::ManagedObjectContext& library, const QString& entity) {
        // Uses the request's defaults; a test that wants saved rows alone builds its own request
        // with includesPendingChanges set to false.
        return library.count(platform::FetchRequest(entity));
    }

    // The X's become random characters, and the folder is deleted with the fixture, along with the
    // library files made in it.
    QTemporaryDir folder{testsupport::homeFolder() + "/backup-XXXXXX"};
};

// Store benchmark: a synthetic library of realistic papers, opened, read and searched through
// the object store, with the plain SQLite C API as the reference for the open. Prints
// `name: value` lines; `open_ratio` is open_fetch_ms over sqlite_raw_ms, both in this process.
#include "BenchModel.h"
#include "LibraryGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr int tagCount = 5000;
const char* const searchWords[] = {"cadi", "term", "gene", "lune", "vina"};

void generate(const QString& path, int papers) {
    auto context = ManagedObjectContext::create(PersistentStore::open(path, storebench::model()));
    benchsupport::Generator generator(42);
    QList<ManagedObject*> tags;
    for (int i = 0; i < tagCount; ++i) {
        ManagedObject* tag = context->insertObject(QStringLiteral("Tag"));
        tag->setText(QStringLiteral("label"), generator.word() + QString::number(i));
        tags << tag;
    }
    for (int i = 0; i < papers; ++i) {
        generator.insertPaper(*context, tags);
        if (i % 5000 == 4999) context->save();
    }
    context->save();
}

// Reads every column of the paper and supplementary tables; answers the bytes of text read.
qint64 readRaw(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    qint64 textBytes = 0;
    for (const char* sql : {"SELECT * FROM \"Paper\"", "SELECT * FROM \"Supplementary\""}) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int column = 0; column < columns; ++column)
                if (sqlite3_column_type(statement, column) == SQLITE_TEXT) {
                    sqlite3_column_text(statement, column);
                    textBytes += sqlite3_column_bytes(statement, column);
                } else {
                    sqlite3_column_int64(statement, column);
                }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return textBytes;
}

// The searchable texts of every paper, as UTF-8 in one buffer: what a scan has to read at least.
std::string searchableText(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string buffer;
    for (const char* sql : {"SELECT title, journal FROM \"Paper\"",
                            "SELECT abstract, keywords, doi, notes FROM \"Supplementary\""}) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int column = 0; column < columns; ++column) {
                const auto* text =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                if (text) buffer.append(text, size_t(sqlite3_column_bytes(statement, column)));
                buffer.push_back('\n');
            }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return buffer;
}

// The largest row key of each entity table of the file, to find the rows a later save adds.
QList<QPair<QString, qint64>> tableMarks(sqlite3* db) {
    QList<QPair<QString, qint64>> marks;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite%' AND name != 'Z_METADATA'",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        marks.append(
            {QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
             0});
    sqlite3_finalize(statement);
    for (auto& [table, mark] : marks) {
        const QByteArray sql = "SELECT max(Z_PK) FROM \"" + table.toUtf8() + '"';
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
            mark = -1; // a join table: no row key
            continue;
        }
        if (sqlite3_step(statement) == SQLITE_ROW) mark = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    return marks;
}

// Inserts the rows the store's save added to `library` into `copy` (the same file as it was
// before the save) with the bare C API in one transaction, as the store would write them;
// answers the milliseconds of the insert alone.
double insertRaw(const QString& library, const QString& copy) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    const QByteArray attach = "ATTACH DATABASE '" + QFile::encodeName(library) + "' AS saved";
    sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr);
    // The new rows, read into memory before the clock starts.
    struct Table {
        QByteArray insert;
        std::vector<std::vector<sqlite3_value*>> rows;
    };
    std::vector<Table> tables;
    for (const auto& [name, mark] : tableMarks(db)) {
        const QByteArray quoted = '"' + name.toUtf8() + '"';
        const QByteArray select =
            mark >= 0
                ? "SELECT * FROM saved." + quoted + " WHERE Z_PK > " + QByteArray::number(mark)
                : "SELECT * FROM saved." + quoted + " EXCEPT SELECT * FROM main." + quoted;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, select.constData(), -1, &statement, nullptr) != SQLITE_OK)
            continue;
        Table table;
        const int columns = sqlite3_column_count(statement);
        table.insert = "INSERT INTO main." + quoted + " VALUES (?" +
                       QByteArray(",?").repeated(columns - 1) + ')';
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<sqlite3_value*> row;
            for (int column = 0; column < columns; ++column)
                row.push_back(sqlite3_value_dup(sqlite3_column_value(statement, column)));
            table.rows.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        tables.push_back(std::move(table));
    }
    sqlite3_exec(db, "DETACH DATABASE saved", nullptr, nullptr, nullptr);

    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const Table& table : tables) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, table.insert.constData(), -1, &statement, nullptr);
        for (const auto& row : table.rows) {
            for (int column = 0; column < int(row.size()); ++column)
                sqlite3_bind_value(statement, column + 1, row[column]);
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double elapsed = timer.nsecsElapsed() / 1e6;
    for (const Table& table : tables)
        for (const auto& row : table.rows)
            for (sqlite3_value* value : row)
                sqlite3_value_free(value);
    sqlite3_close(db);
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print(const char* name, double value) {
    std::printf("%s: %.1f\n", name, value);
}

// A plain byte search of each word over the searchable texts: the floor of a scan on one core.
void scanFloor(const QString& path) {
    static volatile qint64 sink = 0;
    const std::string texts = searchableText(path);
    std::vector<double> scans;
    QElapsedTimer timer;
    for (const char* word : searchWords) {
        const size_t length = std::strlen(word);
        timer.start();
        qint64 hits = 0;
        const char* const end = texts.data() + texts.size();
        for (const char* at = texts.data();;) {
            const void* hit = memmem(at, size_t(end - at), word, length);
            if (!hit) break;
            ++hits;
            at = static_cast<const char*>(hit) + length;
        }
        scans.push_back(timer.nsecsElapsed() / 1e6);
        sink = sink + hits; // keeps the search from being optimised away
    }
    print("scan_floor_ms", median(scans));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    int papers = 100000;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--papers"));
        at > 0 && at + 1 < arguments.size())
        papers = arguments[at + 1].toInt();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--generate"));
        at > 0 && at + 1 < arguments.size()) {
        generate(arguments[at + 1], papers);
        return 0;
    }

    if (const qsizetype at = arguments.indexOf(QStringLiteral("--scan"));
        at > 0 && at + 1 < arguments.size()) {
        scanFloor(arguments[at + 1]);
        return 0;
    }

    if (const qsizetype at = arguments.indexOf(QStringLiteral("--insert"));
        at > 0 && at + 2 < arguments.size()) {
        std::printf("%f\n", insertRaw(arguments[at + 1], arguments[at + 2]));
        return 0;
    }

    // The library is written by a second run of this program, so its memory does not count here.
    // With `--library FILE` it is written there once and copied for later runs (by hand, to
    // compare builds on the same file without waiting for the generator).
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Library.sqlite"));
    QString kept;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--library"));
        at > 0 && at + 1 < arguments.size())
        kept = arguments[at + 1];
    const QString written = kept.isEmpty() ? path : kept;
    if ((kept.isEmpty() || !QFile::exists(kept)) &&
        QProcess::execute(application.applicationFilePath(),
                          {QStringLiteral("--papers"), QString::number(papers),
                           QStringLiteral("--generate"), written}) != 0)
        return 1;
    if (!kept.isEmpty() && !QFile::copy(kept, path)) return 1;
    std::printf("papers: %d\n", papers);
    // The same file before this run writes to it, for the bare insert of the same rows.
    const QString copy = folder.filePath(QStringLiteral("Copy.sqlite"));
    QFile::copy(path, copy);
    readRaw(path); // both timed reads below find the file in the page cache

    QElapsedTimer timer;
    timer.start();
    auto view = ManagedObjectContext::create(PersistentStore::open(path, storebench::model()));
    const auto loaded = view->fetch(FetchRequest(QStringLiteral("Paper")));
    view->fetch(FetchRequest(QStringLiteral("Supplementary")));
    qint64 seen = 0;
    for (ManagedObject* paper : loaded)
        if (ManagedObject* supplementary = paper->object(QStringLiteral("supplementaryData")))
            seen += supplementary->integer16(QStringLiteral("rating"));
    const double openFetch = timer.nsecsElapsed() / 1e6;

    timer.restart();
    const qint64 textBytes = readRaw(path);
    const double raw = timer.nsecsElapsed() / 1e6;
    print("open_fetch_ms", openFetch);
    print("sqlite_raw_ms", raw);
    std::printf("open_ratio: %.2f\n", openFetch / raw);
    // By hand, to profile the open alone.
    if (arguments.contains(QStringLiteral("--open-only"))) return seen < 0;

    // The library window's "Any" scope: a filter over the papers it holds, and the same
    // condition as a fetch.
    const Predicate::Options folding = Predicate::CaseInsensitive | Predicate::DiacriticInsensitive;
    std::vector<double> filters;
    std::vector<double> fetches;
    qint64 found = 0;
    for (const char* word : searchWords) {
        QList<Predicate> fields;
        for (const char* key :
             {"title", "journal", "supplementaryData.abstract", "supplementaryData.keywords",
              "supplementaryData.doi", "supplementaryData.notes"})
            fields << Predicate::compare(QString::fromLatin1(key), Predicate::Operator::Contains,
                                         QString::fromLatin1(word), folding);
        const Predicate any = Predicate::either(fields);
        timer.restart();
        const QList<ManagedObject*> kept = view->filtered(loaded, any);
        filters.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        found += view->fetch(FetchRequest(QStringLiteral("Paper"), any)).size() - kept.size();
        fetches.push_back(timer.nsecsElapsed() / 1e6);
    }
    print("search_any_ms", median(filters));
    print("search_any_fetch_ms", median(fetches));
    // What a user sees: the peak after opening, fetching and searching, before the import below
    // adds papers of its own.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak = usage.ru_maxrss / 1024.0;

    // In a second run of this program, so the buffer does not count in this one's memory.
    QProcess scan;
    scan.start(application.applicationFilePath(), {QStringLiteral("--scan"), path});
    scan.waitForFinished(-1);
    std::printf("%s", scan.readAllStandardOutput().constData());

    // The imported papers are made first, off the clock, in a scratch store's context and read
    // out as plain records (as an importer holds parsed records before it writes them): the
    // import times the store's work (inserts, relationships, the push), not the generator's
    // making of the text, which took most of it. `import_generate_ms` is that making.
    struct Record {
        QList<QPair<QString, QVariant>> paper;
        QList<QPair<QString, QVariant>> supplementary;
        QList<QList<QPair<QString, QVariant>>> pdfs;
        QList<int> tags;
    };
    std::vector<Record> records;
    timer.restart();
    {
        auto scratch = ManagedObjectContext::create(PersistentStore::open(
            folder.filePath(QStringLiteral("Scratch.sqlite")), storebench::model()));
        benchsupport::Generator generator(7);
        QList<ManagedObject*> scratchTags;
        for (int i = 0; i < 50; ++i) {
            ManagedObject* tag = scratch->insertObject(QStringLiteral("Tag"));
            tag->setText(QStringLiteral("label"), generator.word());
            scratchTags << tag;
        }
        const auto attributes = [](const ManagedObject& from) {
            QList<QPair<QString, QVariant>> values;
            const EntityDescription& entity = from.entity();
            for (int slot = 0; slot < entity.propertyCount(); ++slot)
                if (entity.isAttributeSlot(slot))
                    values.append(
                        {entity.propertyName(slot), from.value(entity.propertyName(slot))});
            return values;
        };
        for (int i = 0; i < 10000; ++i) {
            const ManagedObject* paper = generator.insertPaper(*scratch, scratchTags);
            Record record{attributes(*paper),
                          attributes(*paper->object(QStringLiteral("supplementaryData"))),
                          {},
                          {}};
            for (const ManagedObject* pdf : paper->objects(QStringLiteral("pdfs")))
                record.pdfs << attributes(*pdf);
            for (ManagedObject* tag : paper->objects(QStringLiteral("tags")))
                record.tags << int(scratchTags.indexOf(tag));
            records.push_back(std::move(record));
        }
    }
    print("import_generate_ms", timer.nsecsElapsed() / 1e6);

    auto child = view->newChildContext();
    timer.restart();
    child->performAndWait([&] {
        const auto tags = child->fetch(FetchRequest(QStringLiteral("Tag"), std::nullopt, {}, 50));
        const auto write = [](ManagedObject& to, const QList<QPair<QString, QVariant>>& values) {
            for (const auto& [key, value] : values)
                to.setValue(key, value);
        };
        for (const Record& record : records) {
            ManagedObject* paper = child->insertObject(QStringLiteral("Paper"));
            write(*paper, record.paper);
            ManagedObject* supplementary = child->insertObject(QStringLiteral("Supplementary"));
            write(*supplementary, record.supplementary);
            paper->setObject(QStringLiteral("supplementaryData"), supplementary);
            for (const auto& values : record.pdfs) {
                ManagedObject* pdf = child->insertObject(QStringLiteral("PDF"));
                write(*pdf, values);
                pdf->setObject(QStringLiteral("paper"), paper);
            }
            for (const int tag : record.tags)
                paper->addObject(QStringLiteral("tags"), tags[tag]);
        }
        child->save();
    });
    print("child_import_10k_ms", timer.nsecsElapsed() / 1e6);
    records.clear();
    timer.restart();
    view->save();
    const double save = timer.nsecsElapsed() / 1e6;
    print("save_10k_ms", save);
    // In a second run of this program too, so the rows it holds do not count in this one's memory.
    QProcess bare;
    bare.start(application.applicationFilePath(), {QStringLiteral("--insert"), path, copy});
    bare.waitForFinished(-1);
    const double insert = bare.readAllStandardOutput().trimmed().toDouble();
    print("sqlite_insert_10k_ms", insert);
    std::printf("save_ratio: %.2f\n", save / insert);

    print("peak_rss_mb", peak);
    print("raw_text_mb", textBytes / (1024.0 * 1024.0));
    std::printf("rss_ratio: %.2f\n", peak / (textBytes / (1024.0 * 1024.0)));
    getrusage(RUSAGE_SELF, &usage);
    print("peak_rss_after_import_mb", usage.ru_maxrss / 1024.0);
    if (papers == 1000000) {
        print("open_fetch_1m_ms", openFetch);
        print("peak_rss_1m_mb", peak);
    }
    return seen < 0 || found != 0;
}

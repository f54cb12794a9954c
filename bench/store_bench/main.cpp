// Store benchmark: a synthetic library of realistic papers, opened, read and searched through
// the object store, with the plain SQLite C API as the reference for the open. Prints
// `name: value` lines; `open_ratio` is open_fetch_ms over sqlite_raw_ms, both in this process.
#include "BenchLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace platform;

namespace {

constexpr int tagCount = 5000;

void generate(const QString& path, int papers) {
    auto context = ManagedObjectContext::create(PersistentStore::open(path, storebench::model()));
    storebench::Generator generator(42);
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

void print(const char* name, double value) {
    std::printf("%s: %.1f\n", name, value);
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

    // The library is written by a second run of this program, so its memory does not count here.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Library.sqlite"));
    if (QProcess::execute(application.applicationFilePath(),
                          {QStringLiteral("--papers"), QString::number(papers),
                           QStringLiteral("--generate"), path}) != 0)
        return 1;
    std::printf("papers: %d\n", papers);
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

    const Predicate::Options folding = Predicate::CaseInsensitive | Predicate::DiacriticInsensitive;
    std::vector<double> searches;
    for (const char* word : {"cadi", "term", "gene", "lune", "vina"}) {
        QList<Predicate> fields;
        for (const char* key : {"title", "authors", "journal", "supplementaryData.abstract"})
            fields << Predicate::compare(QString::fromLatin1(key), Predicate::Operator::Contains,
                                         QString::fromLatin1(word), folding);
        timer.restart();
        view->fetch(FetchRequest(QStringLiteral("Paper"), Predicate::either(fields)));
        searches.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(searches.begin(), searches.end());
    print("search_any_ms", searches[searches.size() / 2]);

    auto child = view->newChildContext();
    timer.restart();
    child->performAndWait([&] {
        storebench::Generator generator(7);
        const auto tags = child->fetch(FetchRequest(QStringLiteral("Tag"), std::nullopt, {}, 50));
        for (int i = 0; i < 10000; ++i)
            generator.insertPaper(*child, tags);
        child->save();
    });
    print("child_import_10k_ms", timer.nsecsElapsed() / 1e6);
    timer.restart();
    view->save();
    print("save_10k_ms", timer.nsecsElapsed() / 1e6);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    print("peak_rss_mb", usage.ru_maxrss / 1024.0);
    print("raw_text_mb", textBytes / (1024.0 * 1024.0));
    return seen < 0;
}

// csv_bench --generate FILE [--rows N]
//   Writes a file shaped like NCBI's PMC-ids CSV (default 10,000,000 rows, about 1 GB): journal,
//   ISSN, eISSN, year, volume, issue, page, DOI, PMCID, PMID, manuscript ID, release date. Every
//   tenth DOI is empty and every seventh journal title is quoted with a comma in it (such lines
//   have a field too many, as in NCBI's file). Row i's DOI is "10.5555/bench.<i>".
//
// csv_bench FILE [--papers N]
//   Over a generated library of N papers (default 100,000) in a temporary folder, half of them
//   lacking their PMC ID and date, with DOIs spread over the file's rows (the other half have
//   every identifier), prints:
//     csv_rows          lines in the file
//     csv_import_ms     the real (not dry) run of the PubMed CSV import to its save, with the
//                       papers and tags already in the view context, as the library window
//                       has them from its start-up on
//     wc_l_ms           the same file read in 1 MiB blocks counting "\n", same run, warm cache
//     csv_ratio         the first over the second
//     csv_peak_rss_mb   the process's peak memory after the import
//   Settings and files go to a temporary folder, never to the user's own.

#include "LibraryGenerator.h"

#include "app/import/PubMedImporter.h"
#include "app/model/LibraryModel.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

using platform::ManagedObjectContext;

void print(const char* name, double value) {
    std::printf("%s: %.1f\n", name, value);
    std::fflush(stdout);
}

QByteArray doi(qint64 row) {
    return "10.5555/bench." + QByteArray::number(row);
}

bool generateFile(const QString& path, qint64 rows) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write("Journal Title,ISSN,eISSN,Year,Volume,Issue,Page,DOI,PMCID,PMID,Manuscript Id,"
               "Release Date\n");
    QByteArray block;
    for (qint64 row = 0; row < rows; ++row) {
        block += row % 7 == 3
                     ? QByteArray("\"Journal of Things, Part ") + QByteArray::number(row % 40) + '"'
                     : QByteArray("Journal of Things ") + QByteArray::number(row % 400);
        block += ",1234-5678,8765-4321," + QByteArray::number(1990 + row % 35) + ',' +
                 QByteArray::number(row % 60) + ',' + QByteArray::number(row % 12) + ",e" +
                 QByteArray::number(row) + ',' + (row % 10 == 9 ? QByteArray() : doi(row)) +
                 ",PMC" + QByteArray::number(1'000'000 + row) + ',' +
                 QByteArray::number(20'000'000 + row) + ",,live\n";
        if (block.size() > (1 << 20)) {
            if (file.write(block) != block.size()) return false;
            block.clear();
        }
    }
    return file.write(block) == block.size() && file.commit();
}

double wcLines(const QString& path, qint64* lines) {
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 count = 0;
    for (qint64 got; (got = file.read(block.data(), block.size())) > 0;)
        count += std::count(block.constData(), block.constData() + got, '\n');
    *lines = count;
    return timer.nsecsElapsed() / 1e6;
}

std::shared_ptr<ManagedObjectContext> openLibrary(const QString& path) {
    return ManagedObjectContext::create(platform::PersistentStore::open(path, app::libraryModel()));
}

void generateLibrary(const QString& path, int papers, qint64 rows) {
    auto context = openLibrary(path);
    benchsupport::Generator generator(7);
    const QList<platform::ManagedObject*> tags = generator.insertTags(*context, 200);
    for (int i = 0; i < papers; ++i) {
        auto* paper = static_cast<app::Paper*>(generator.insertPaper(*context, tags));
        app::Supplementary* data = paper->supplementaryData();
        if (data && i % 2 == 0 && rows > 1) {
            qint64 row = (qint64(i) * 97) % (rows - 1);
            if (row % 10 == 9) --row;
            data->setDoi(QString::fromLatin1(doi(row)));
            data->setPmcID(std::nullopt);
            paper->setPublicationDate(std::nullopt);
        } else if (data) {
            data->setPmcID(QString::number(3'000'000 + i)); // complete: the import passes it by
        }
        if (i % 5000 == 4999) context->save();
    }
    context->save();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    const QStringList arguments = application.arguments();
    const auto value = [&](const char* name) -> QString {
        const qsizetype at = arguments.indexOf(QString::fromLatin1(name));
        return at > 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
    };
    if (const QString file = value("--generate"); !file.isEmpty()) {
        const QString rows = value("--rows");
        if (!generateFile(file, rows.isEmpty() ? 10'000'000 : rows.toLongLong())) {
            std::fprintf(stderr, "csv_bench: cannot write %s\n", qPrintable(file));
            return 1;
        }
        return 0;
    }
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--library"));
        at > 0 && at + 3 < arguments.size()) {
        generateLibrary(arguments[at + 1], arguments[at + 3].toInt(),
                        arguments[at + 2].toLongLong());
        return 0;
    }
    if (arguments.size() < 2 || arguments[1].startsWith(u'-')) {
        std::fprintf(stderr, "usage: csv_bench --generate FILE [--rows N] | csv_bench FILE "
                             "[--papers N]\n");
        return 2;
    }
    const QString csv = arguments[1];
    QTemporaryDir home;
    for (const char* key : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(key, home.path().toUtf8());
    const QString papers = value("--papers");

    qint64 lines = 0;
    if (wcLines(csv, &lines) < 0) { // also warms the cache
        std::fprintf(stderr, "csv_bench: cannot read %s\n", qPrintable(csv));
        return 1;
    }
    // Made by a process of its own, so that the peak memory printed is the import's.
    const QString library = home.filePath(QStringLiteral("library.sqlite"));
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--library"), library, QString::number(lines - 1),
                           papers.isEmpty() ? QStringLiteral("100000") : papers}) != 0) {
        std::fprintf(stderr, "csv_bench: cannot make the library\n");
        return 1;
    }
    auto context = openLibrary(library);
    // The library window has every paper and tag in the view context from its start-up on (its
    // two array controllers fetch them), so a user's import never pays for that load.
    for (const QString& entity : {app::Paper::entityName(), app::Tag::entityName()})
        context->fetch(platform::FetchRequest(entity));
    QElapsedTimer timer;
    timer.start();
    app::PubMedImporter(csv, context).run(false);
    const double importMs = timer.nsecsElapsed() / 1e6;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double wcMs = wcLines(csv, &lines);
    print("csv_rows", double(lines));
    print("csv_import_ms", importMs);
    print("wc_l_ms", wcMs);
    print("csv_ratio", importMs / wcMs);
    print("csv_peak_rss_mb", usage.ru_maxrss / 1024.0);
    return 0;
}

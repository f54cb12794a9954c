// Backup benchmark: a generated library of realistic papers backed up, parsed and restored,
// each phase in its own run of this program so that its time and peak memory are its own.
// Prints `name: value` lines; `restore_ratio` is restore_ms over json_parse_ms, the plain
// QJsonDocument parse of the same bytes (after a warm-up), both measured on this machine, and
// `backup_ratio` backup_ms over it. `restore_peak_rss_ratio` is the peak growth of resident
// memory over a restore, the file's bytes included, over the file's size;
// `restore_late_fault_peak_rss_ratio` the same for a copy of the file with a fault in its last
// record, which the restore finds after inserting every other record.
// `restore_window_*` are the Restore command's, as the window runs it (the file read in parts,
// the view context with its undo manager, the progress window); `restore_undo_100k_ms` is the
// Undo of that restore until saved, `restore_undo_ratio` it over restore_window_ms, and
// `restore_undo_longest_pause_ms` the longest time the main thread did not turn meanwhile.
#include "LibraryGenerator.h"
#include "ResidentMemory.h"

#include "app/exchange/BackupCommands.h"
#include "app/exchange/ExchangeError.h"
#include "app/exchange/UndoStep.h"
#include "app/exchange/WorkProgress.h"

#include "app/exchange/LibraryBackupReader.h"
#include "app/exchange/LibraryBackupWriter.h"
#include "app/exchange/LibraryRestore.h"
#include "app/model/LibraryModel.h"
#include "app/model/SupplementaryInsertTally.h"
#include "app/stack/CoreDataStack.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

using namespace platform;

namespace {

constexpr int tagCount = 2000;

std::shared_ptr<ManagedObjectContext> library(const QString& path) {
    return ManagedObjectContext::create(PersistentStore::open(path, app::libraryModel()));
}

void print(const QByteArray& name, double value) {
    std::printf("%s: %.1f\n", name.constData(), value);
    std::fflush(stdout);
}

double peakRSSMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The file's bytes, paged in. In this kind of virtual machine the first touch of each page that
// read() filled still faults (about a second for the file of 100,000 papers); reading the file
// is outside every phase's timer, and the parse's warm-up pages its bytes in the same way.
QByteArray readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    volatile char touched = 0;
    for (qsizetype at = 0; at < bytes.size(); at += 4096)
        touched = touched + bytes[at];
    return bytes;
}

void generate(const QString& path, int papers) {
    auto context = library(path);
    const app::SupplementaryInsertTally tally; // one log line for the papers, not one each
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

// The backup as the window's command makes it: the window already holds the papers, their
// further data (read in the background at its start) and the tags (its sidebar's); the backup
// reads the PDF records itself. The reading of the rest is `backup_held_ms`.
void backup(const QString& libraryPath, const QString& out) {
    auto context = library(libraryPath);
    QElapsedTimer timer;
    timer.start();
    for (const char* entity : {"Paper", "Supplementary", "Tag"})
        context->fetch(FetchRequest(QString::fromLatin1(entity)));
    print("backup_held_ms", timer.nsecsElapsed() / 1e6);
    timer.restart();
    const qint64 papers = app::writeLibraryBackup(*context, out, QDateTime::currentDateTimeUtc());
    print("backup_ms", timer.nsecsElapsed() / 1e6);
    print("backup_papers", double(papers));
    print("backup_file_mb", QFileInfo(out).size() / 1e6);
    print("backup_peak_rss_mb", peakRSSMegabytes());
}

void parse(const QString& file) {
    const QByteArray bytes = readAll(file);
    volatile bool seen = QJsonDocument::fromJson(bytes).isObject(); // warm-up
    QElapsedTimer timer;
    timer.start();
    seen = QJsonDocument::fromJson(bytes).isObject();
    print("json_parse_ms", timer.nsecsElapsed() / 1e6);
    (void)seen;
}

// The restore's first step alone: the whole document decoded into records.
void decode(const QString& file) {
    const QByteArray bytes = readAll(file);
    QElapsedTimer timer;
    timer.start();
    const qsizetype papers = app::readLibraryBackup(bytes).papers.size();
    print("decode_ms", timer.nsecsElapsed() / 1e6);
    print("decode_papers", double(papers));
}

// The restore of the file into the library; `kind` names its figures. The time leaves the reading
// of the file out; the memory takes it in, as the Restore command holds the file's bytes.
void restore(const QString& libraryPath, const QString& file, const QString& kind) {
    const QByteArray name =
        "restore" + (kind == QStringLiteral("empty") ? QByteArray() : "_" + kind.toLatin1());
    auto context = library(libraryPath);
    benchsupport::resetPeakRss();
    const double before = benchsupport::residentMB();
    const QByteArray bytes = readAll(file);
    QElapsedTimer timer;
    timer.start();
    try {
        const app::RestoreResult result = app::restoreLibraryBackup(*context, bytes);
        print(name + "_ms", timer.nsecsElapsed() / 1e6);
        std::printf("%s_counts: %lld added, %lld skipped\n", name.constData(), result.added,
                    result.skipped);
    } catch (const app::ExchangeError& error) {
        print(name + "_ms", timer.nsecsElapsed() / 1e6);
        std::printf("%s_fault: %s\n", name.constData(), qPrintable(error.message().left(80)));
    }
    const double growth = benchsupport::peakRssSinceResetMB() - before;
    print(name + "_peak_rss_mb", growth);
    print(name + "_peak_rss_ratio", growth * 1024 * 1024 / double(bytes.size()));
}

// The Restore command of the window over the file, then its Undo, each until saved.
void restoreInTheWindow(const QString& libraryPath, const QString& file) {
    // The files of deleted PDF records are trashed on the stack's queue, off the main thread, as
    // in the window.
    app::CoreDataStack::shared();
    auto context = library(libraryPath);
    context->setUndoManager(std::make_unique<UndoManager>());
    const auto progress = [](const QString& title) {
        return std::make_unique<app::WorkProgress>(title);
    };
    app::BackupCommands commands(app::BackupEnvironment{
        [&]() -> ManagedObjectContext& { return *context; },
        {},
        {},
        [&] { return std::optional<QString>(file); },
        [](const QString& message, const QString& information) {
            std::printf("restore_window_alert: %s %s\n", qPrintable(message),
                        qPrintable(QString(information).replace(u'\n', u' ')));
        },
        [] { return QDateTime::currentDateTime(); },
        {},
        progress,
        {},
    });
    benchsupport::resetPeakRss();
    const double before = benchsupport::residentMB();
    QElapsedTimer timer;
    timer.start();
    commands.restoreLibrary();
    const double restored = timer.nsecsElapsed() / 1e6;
    print("restore_window_ms", restored);
    const double growth = benchsupport::peakRssSinceResetMB() - before;
    print("restore_window_peak_rss_mb", growth);
    print("restore_window_peak_rss_ratio", growth * 1024 * 1024 / double(QFileInfo(file).size()));

    // The turns of the main thread: a timer that fires whenever the event loop runs.
    QElapsedTimer sinceTurn;
    qint64 longestPause = 0;
    QTimer turns;
    turns.callOnTimeout([&] { longestPause = std::max(longestPause, sinceTurn.restart()); });
    turns.start(0);
    sinceTurn.start();
    timer.restart();
    double saved = 0;
    // As the window saves it: in the background, the main thread turning until the save ends.
    app::runUndoStep(*context, true, progress, [&] {
        QElapsedTimer saving;
        saving.start();
        QEventLoop waiting;
        bool done = false;
        context->saveInBackground([&](const std::exception_ptr&) {
            done = true;
            waiting.quit();
        });
        if (!done) waiting.exec();
        saved = saving.nsecsElapsed() / 1e6;
    });
    const double undone = timer.nsecsElapsed() / 1e6;
    longestPause = std::max(longestPause, sinceTurn.elapsed());
    turns.stop();
    print("restore_undo_100k_ms", undone);
    print("restore_undo_ratio", undone / restored);
    print("restore_undo_longest_pause_ms", double(longestPause));
    print("restore_undo_save_ms", saved);
    std::printf("restore_undo_papers_left: %lld\n",
                qint64(context->count(FetchRequest(QStringLiteral("Paper")))));
}

// A copy of the backup whose last record's `read` is 0, not true or false.
void writeLateFault(const QString& file, const QString& faulty) {
    QByteArray bytes = readAll(file);
    const qsizetype at = bytes.lastIndexOf("\"read\": ");
    const qsizetype value = at + qsizetype(qstrlen("\"read\": "));
    bytes.replace(value, bytes.indexOf(',', value) - value, "0");
    QFile out(faulty);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) std::abort();
}

// Runs one phase in a new process and passes its lines on; answers the value of `name`. What
// the phases before wrote (the library, the backup: 700 MB) is on the disk first: the kernel
// writing it back half a minute later would otherwise fall inside a later phase's timer.
double phase(const QStringList& arguments, const QString& home, const char* name) {
    sync();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* key : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        environment.insert(QString::fromLatin1(key), home);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    process.waitForFinished(-1);
    double value = 0;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line.isEmpty()) continue;
        std::printf("%s\n", line.constData());
        if (line.startsWith(QByteArray(name) + ": "))
            value = line.mid(qstrlen(name) + 2).toDouble();
    }
    std::fflush(stdout);
    return value;
}

} // namespace

int main(int argc, char** argv) {
    // The window's phase draws its progress window, on no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const auto option = [&](const char* name, int values) -> QStringList {
        const qsizetype at = arguments.indexOf(QString::fromLatin1(name));
        if (at <= 0 || at + values >= arguments.size()) return {};
        return arguments.mid(at + 1, values);
    };
    int papers = 100000;
    if (const QStringList count = option("--papers", 1); !count.isEmpty())
        papers = count[0].toInt();
    if (const QStringList a = option("--generate", 1); !a.isEmpty()) {
        generate(a[0], papers);
        return 0;
    }
    if (const QStringList a = option("--backup", 2); !a.isEmpty()) {
        backup(a[0], a[1]);
        return 0;
    }
    if (const QStringList a = option("--parse", 1); !a.isEmpty()) {
        parse(a[0]);
        return 0;
    }
    if (const QStringList a = option("--decode", 1); !a.isEmpty()) {
        decode(a[0]);
        return 0;
    }
    if (const QStringList a = option("--restore-window", 2); !a.isEmpty()) {
        restoreInTheWindow(a[0], a[1]);
        return 0;
    }
    if (const QStringList a = option("--restore", 3); !a.isEmpty()) {
        restore(a[0], a[1], a[2]);
        return 0;
    }

    QTemporaryDir folder;
    const QString home = folder.path();
    const QString path = folder.filePath(QStringLiteral("Library.sqlite"));
    const QString file = folder.filePath(QStringLiteral("Backup.json"));
    std::printf("papers: %d\n", papers);
    phase({QStringLiteral("--papers"), QString::number(papers), QStringLiteral("--generate"), path},
          home, "");
    const double backedUp = phase({QStringLiteral("--backup"), path, file}, home, "backup_ms");
    const double parsed = phase({QStringLiteral("--parse"), file}, home, "json_parse_ms");
    phase({QStringLiteral("--decode"), file}, home, "decode_ms");
    const double restored =
        phase({QStringLiteral("--restore"), folder.filePath(QStringLiteral("Empty.sqlite")), file,
               QStringLiteral("empty")},
              home, "restore_ms");
    phase({QStringLiteral("--restore"), path, file, QStringLiteral("existing")}, home,
          "restore_existing_ms");
    phase({QStringLiteral("--restore-window"), folder.filePath(QStringLiteral("Window.sqlite")),
           file},
          home, "restore_window_ms");
    const QString faulty = folder.filePath(QStringLiteral("Fault.json"));
    writeLateFault(file, faulty);
    phase({QStringLiteral("--restore"), folder.filePath(QStringLiteral("Fault.sqlite")), faulty,
           QStringLiteral("late_fault")},
          home, "restore_late_fault_ms");
    if (parsed > 0) {
        print("restore_ratio", restored / parsed);
        print("backup_ratio", backedUp / parsed);
    }
    return 0;
}

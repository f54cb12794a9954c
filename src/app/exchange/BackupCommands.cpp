#include "app/exchange/BackupCommands.h"

#include "app/exchange/ExchangeError.h"
#include "app/exchange/JSONSavePanel.h"
#include "app/exchange/LibraryBackupWriter.h"
#include "app/exchange/LibraryRestore.h"
#include "app/exchange/WorkProgress.h"
#include "app/model/Loggers.h"
#include "app/model/TagQueries.h"

#include "basekit/DateFormatting.h"
#include "basekit/StringHelpers.h"
#include "common/ExchangeTexts.h"
#include "common/NotificationNames.h"
#include "deskkit/Alerts.h"
#include "platform/log/LogText.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "storagekit/Loggers.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace app {

namespace {

// The reason of a failed backup or restore, as the alert and the log show it.
template <class Body> std::optional<QString> failureOf(Body&& body) {
    try {
        body();
        return std::nullopt;
    } catch (const ExchangeError& error) {
        return error.message();
    } catch (const platform::StoreError& error) {
        return error.message();
    } catch (const std::bad_alloc&) {
        return common::texts::notEnoughMemory();
    }
}

// The memory this process may use: the machine's, or its control group's limit when lower.
qint64 usableMemory() {
    qint64 memory = qint64(::sysconf(_SC_PHYS_PAGES)) * qint64(::sysconf(_SC_PAGESIZE));
    QFile limit(QStringLiteral("/sys/fs/cgroup/memory.max"));
    if (limit.open(QIODevice::ReadOnly)) {
        bool number = false;
        const qint64 bytes = limit.readAll().trimmed().toLongLong(&number);
        if (number && bytes > 0) memory = std::min(memory, bytes);
    }
    return memory;
}

// A restore holds the file's bytes (which the restored texts keep), the records decoded from
// them and the objects made from those at once: its memory grows by up to two and a half times
// the file's size, fault or not (backup_bench's restore_peak_rss_ratio, and for this command
// restore_window_peak_rss_ratio). A file whose restore
// would need more than the memory is refused before a byte is read.
void refuseWhenTooLarge(qint64 size) {
    const qint64 memory = usableMemory();
    if (memory <= 0 || size <= memory / 5 * 2) return;
    const QLocale locale;
    throw ExchangeError(common::texts::backupTooLarge().arg(locale.formattedDataSize(size),
                                                            locale.formattedDataSize(memory)));
}

// From this size on a file is read in parts.
constexpr qint64 readInPartsFrom = 8 * 1024 * 1024;
// Each read asks for at most this much, so that the count of what was read moves.
constexpr qint64 bytesPerRead = 4 * 1024 * 1024;

// How far the read of a backup has come, for the progress window: set by the reading threads,
// read by the main thread, which may stop waiting for them (the application's quit).
struct ReadCount {
    std::atomic<qint64> total = 0; // the file's size once it is known; 0 before, or read whole
    std::atomic<qint64> done = 0;
};

// The file's `size` bytes, read in parts by several threads at once; nothing when a part comes
// short or fails (the file changed while it was read). The buffer's pages are fresh memory, and
// in this kind of virtual machine their first touch is what makes reading dear: one thread took
// 1.15–1.44 s for a backup of 100,000 papers (370 MB), eight threads 0.23–0.32 s.
std::optional<QByteArray> readInParts(int descriptor, qint64 size, ReadCount& count) {
    QByteArray data(size, Qt::Uninitialized);
    char* const bytes = data.data();
    const qint64 threads = std::max(1U, std::thread::hardware_concurrency());
    const qint64 share = (size + threads - 1) / threads;
    std::atomic<bool> whole = true;
    count.total = size;
    {
        std::vector<std::jthread> readers;
        for (qint64 t = 0; t < threads; ++t)
            readers.emplace_back([&, t] {
                for (qint64 at = std::min(size, t * share), end = std::min(size, at + share);
                     at < end;) {
                    const ssize_t read =
                        ::pread(descriptor, bytes + at, size_t(std::min(end - at, bytesPerRead)),
                                off_t(at));
                    if (read < 0 && errno == EINTR) continue;
                    if (read <= 0) {
                        whole = false;
                        return;
                    }
                    at += read;
                    count.done += read;
                }
            });
    }
    if (!whole) return std::nullopt;
    return data;
}

QByteArray readFile(const QString& path, ReadCount& count) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw ExchangeError(file.errorString());
    if (!file.isSequential()) refuseWhenTooLarge(file.size());
    if (const qint64 size = file.size(); size >= readInPartsFrom && !file.isSequential())
        if (std::optional<QByteArray> data = readInParts(file.handle(), size, count))
            return *std::move(data);
    // A small file, or one that changed while it was read in parts: read in one go from the
    // start (reading in parts does not move the file's position).
    count.total = 0;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) throw ExchangeError(file.errorString());
    return data;
}

// Ends a restore when the application is asked to quit.
struct QuitAsked {};

// The count of a progress window's text: "12,345 of 100,000".
QString countOf(qint64 done, qint64 total) {
    return common::texts::countOf().arg(basekit::countText(done), basekit::countText(total));
}

} // namespace

BackupCommands::BackupCommands(BackupEnvironment environment)
    : environment_(std::move(environment)) {}

QString BackupCommands::defaultBackupName(const QDateTime& now) {
    return common::texts::backupFileNamePrefix() + basekit::yearMonthDateString(now, QTimeZone(0)) +
           QStringLiteral(".json");
}

QString BackupCommands::restoreSummary(qint64 added, qint64 skipped, qint64 missingPDFs) {
    QStringList lines{common::texts::papersAdded(added)};
    if (skipped > 0) lines << common::texts::papersSkipped(skipped);
    if (missingPDFs > 0) lines << common::texts::pdfsNotFound(missingPDFs);
    return lines.join(u'\n');
}

void BackupCommands::backupLibrary() {
    log::backup().log(common::texts::backupLibraryLog());
    const std::optional<QString> path =
        environment_.chooseBackupDestination(defaultBackupName(environment_.now()));
    if (!path || path->isEmpty()) return;
    std::unique_ptr<WorkProgress> progress =
        environment_.showProgress ? environment_.showProgress(common::texts::backupProgressTitle())
                                  : nullptr;
    // The work stays on the main thread, with the view context, and comes back to the event
    // loop between papers as the progress window asks: the window is drawn and its count moves.
    // The window is modal and input waits, so the papers are not edited meanwhile. A quit asked
    // meanwhile ends it, the file left as it was.
    qint64 count = 0;
    std::optional<QString> failure;
    try {
        failure = failureOf([&] {
            if (progress) progress->step(common::texts::writingBackup().arg(QString()));
            count = writeLibraryBackup(
                environment_.viewContext(), *path, environment_.now(),
                [&](qint64 done, qint64 total) {
                    if (environment_.quitAsked && environment_.quitAsked()) throw QuitAsked();
                    if (progress && progress->due())
                        progress->step(common::texts::writingBackup().arg(countOf(done, total)),
                                       done, total);
                });
        });
    } catch (const QuitAsked&) {
        log::backup().log(common::texts::backupEndedByQuitLog());
        return;
    }
    progress.reset();
    if (failure) {
        log::backup().error(common::texts::backupFailedLog() +
                            platform::quotedForLog(*failure, platform::logQuoteLength));
        environment_.showAlert(common::texts::backupFailed(), *failure);
        return;
    }
    log::backup().log(common::texts::backupWrittenToLog() +
                      platform::quotedForLog(*path, platform::logQuoteLength));
    environment_.showAlert(common::texts::backupSaved(),
                           common::texts::papersExportedTo(count, QFileInfo(*path).fileName()));
}

void BackupCommands::restoreLibrary() {
    log::backup().log(common::texts::restoreLibraryLog());
    const std::optional<QString> path = environment_.chooseBackupToRestore();
    if (!path || path->isEmpty()) return;
    if (environment_.clearFocus) environment_.clearFocus();
    platform::ManagedObjectContext& context = environment_.viewContext();
    if (!context.commitEditing()) {
        storagekit::log::coreData().error(common::texts::unableToCommitEditingBeforeRestore());
        return;
    }
    std::unique_ptr<WorkProgress> progress =
        environment_.showProgress ? environment_.showProgress(common::texts::restoreProgressTitle())
                                  : nullptr;
    // While papers are inserted, only the progress window is drawn: a turn of the event loop
    // would announce the inserts so far to every window and close them as an undo step of
    // their own, and the restore is one.
    const auto step = [&progress](const QString& text, qint64 done = 0, qint64 total = 0) {
        if (progress) progress->step(text, done, total, WorkProgress::Drawing::ThisWindow);
    };
    RestoreResult result;
    bool quitting = false;
    const std::optional<QString> failure = failureOf([&] {
        step(common::texts::readingBackup());
        if (environment_.saveViewContext) {
            environment_.saveViewContext();
        } else if (context.hasChanges()) {
            storagekit::log::coreData().log("Saving main context");
            context.save();
        }
        try {
            // The file is read off the main thread; its records are decoded on threads of their
            // own while this one inserts them. The window shows how much is read meanwhile.
            const auto count = std::make_shared<ReadCount>();
            QTimer reading;
            reading.callOnTimeout([&step, &count] {
                const QLocale locale;
                if (const qint64 total = count->total, done = count->done; total > 0)
                    step(common::texts::readingBackupSize().arg(locale.formattedDataSize(done),
                                                                locale.formattedDataSize(total)),
                         done, total);
            });
            reading.start(100);
            const std::optional<QByteArray> bytes =
                runAside<QByteArray>([file = *path, count] { return readFile(file, *count); });
            reading.stop();
            // The application quits meanwhile: the read is not waited for.
            if (!bytes) throw QuitAsked();
            // Said at once, not when next due: the restore's first count is a while away (the
            // library's papers are gathered and the first records decoded), and the last count
            // read would stand for it.
            step(common::texts::addingBackupPapers().arg(QString()));
            if (progress) progress->repaint();
            result = restoreLibraryBackup(
                context, *bytes,
                [&](qint64 done, qint64 total) {
                    // The event loop waits for the restore's end, and so would a quit asked now:
                    // the restore ends here instead, taking back its inserts as for a fault.
                    if (environment_.quitAsked && environment_.quitAsked()) throw QuitAsked();
                    if (done < total)
                        step(common::texts::addingBackupPapers().arg(countOf(done, total)), done,
                             total);
                    else
                        step(common::texts::savingRestoredPapers(), done, total);
                },
                environment_.quitAsked);
        } catch (const QuitAsked&) {
            quitting = true;
        }
    });
    // A save ended by the quit fails as the quit's doing, not as a fault to tell.
    quitting = quitting || (failure && environment_.quitAsked && environment_.quitAsked());
    progress.reset();
    if (quitting) {
        log::backup().log(common::texts::restoreEndedByQuitLog());
        return;
    }
    if (failure) {
        log::backup().error(common::texts::restoreFailedLog() +
                            platform::quotedForLog(*failure, platform::logQuoteLength));
        environment_.showAlert(common::texts::restoreFailed(), *failure);
        return;
    }
    context.processPendingChanges();
    invalidateTagPaperCounts(context);
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.post(common::notification::tagUpdated());
    center.post(common::notification::refreshLibrary());
    environment_.showAlert(common::texts::restoreComplete(),
                           restoreSummary(result.added, result.skipped, result.missingPDFs));
}

std::optional<QString> chooseBackupDestination(const QString& proposedName) {
    return chooseJSONSaveFile(common::texts::saveLibraryBackup(), common::texts::save(),
                              proposedName);
}

std::optional<QString> chooseBackupToRestore() {
    QFileDialog panel;
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter(QStringLiteral("JSON (*.json)"));
    panel.setWindowTitle(common::texts::chooseLibraryBackup());
    panel.setLabelText(QFileDialog::Accept, common::texts::restore());
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    return panel.selectedFiles().first();
}

void showBackupAlert(const QString& message, const QString& information) {
    deskkit::makeInfoAlert(message, information)->exec();
}

std::unique_ptr<WorkProgress> showBackupProgress(const QString& title) {
    return std::make_unique<WorkProgress>(title, QApplication::activeWindow());
}

} // namespace app

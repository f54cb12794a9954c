#include "app/model/PDF.h"

#include "app/model/FileDeletionQueue.h"

#include "basekit/DataHelpers.h"
#include "basekit/FileError.h"
#include "basekit/FileSystem.h"
#include "basekit/Loggers.h"
#include "basekit/StringHelpers.h"
#include "basekit/URLHelpers.h"
#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/LogBatch.h"
#include "platform/store/KeyPath.h"
#include "storagekit/Loggers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>
#include <mutex>
#include <vector>

namespace app {

namespace {

// The log of a run of deletions, bounded: undoing a restore deletes some 150,000 PDF records in
// one save, and their files go to the Trash one by one on the deletion queue. A run lasts until
// the main thread's event loop next turns and until the queue has dealt with the last of its
// files; then each kind of line says how many of it were left out. A file takes up to four kinds
// of line, so fewer files are named than in other runs, and the whole run keeps to some 30 lines.
struct DeletionRun {
    static constexpr qint64 named = 5;
    const platform::Logger& coreData = storagekit::log::coreData();
    const platform::Logger& filing = basekit::log::filing();
    static constexpr platform::LogLevel normal = platform::LogLevel::Default;

    platform::LogBatch absent{coreData, normal, "Unable to find pdf file to delete: ", named};
    platform::LogBatch trashed{filing, normal, "Move to trash: ", named};
    platform::LogBatch moved{filing, normal, "Move to the Trash: ", named};
    platform::LogBatch emptiedFolders{filing, normal, "Recursively delete empty folders: ", named};
    platform::LogBatch failed{coreData, platform::LogLevel::Error, "Error deleting URL: ", named};

    // The records whose files wait for the queue: one job takes all that gathered meanwhile,
    // as the save of an undone restore hands over 150,000 on the main thread.
    std::mutex waitingMutex;
    std::vector<QUuid> waiting;
};

std::shared_ptr<DeletionRun> currentDeletionRun() {
    struct Open {
        std::mutex mutex;
        std::shared_ptr<DeletionRun> run;
    };
    static auto* const open = new Open; // never freed: a run still open at exit logs nothing
    const std::lock_guard lock(open->mutex);
    if (open->run) return open->run;
    auto run = std::make_shared<DeletionRun>();
    // Without an application (a tool), a deletion is a run of its own.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        open->run = run;
        QMetaObject::invokeMethod(
            application,
            [] {
                std::shared_ptr<DeletionRun> ended;
                const std::lock_guard lock(open->mutex);
                ended.swap(open->run); // let go outside the lock: its end writes to the log
            },
            Qt::QueuedConnection);
    }
    return run;
}

std::optional<QUrl> fileURLOf(const std::optional<QUuid>& id) {
    if (!id) return std::nullopt;
    const QString text = basekit::uuidString(*id);
    return QUrl::fromLocalFile(PDF::defaultPDFsURL().toLocalFile() + u'/' +
                               basekit::folderPathFromUUID(text, false) + u'/' + text +
                               QStringLiteral(".pdf"));
}

QString descriptionOf(const std::optional<QUuid>& id) {
    return id ? basekit::folderPathFromUUID(basekit::uuidString(*id), false) : QStringLiteral("?");
}

// The uuid that names a deleted record's file: the one the store holds for it. Undoing the
// insertion of a saved record (a restore undone) first takes its values back, the uuid with
// them, and then deletes it; its file is still the saved uuid's. A record never saved has only
// its own.
std::optional<QUuid> uuidOfFile(const PDF& pdf) {
    static const QStringList path{QStringLiteral("uuid")}; // made once: asked 150,000 times
    const QVariant saved = platform::KeyPath::value(pdf, path, true);
    if (saved.isValid() && !saved.isNull()) return saved.toUuid();
    return pdf.uuid();
}

// Moves the record's file to the Trash, on the deletion queue.
void trashFileOf(const QUuid& id, const QUrl& root, DeletionRun& run) {
    const QUrl file = *fileURLOf(id);
    const QString text = basekit::absoluteString(file);
    run.trashed.add(
        [&] { return "Move to trash: " + platform::quotedForLog(text, platform::logQuoteLength); });
    try {
        // A file already gone (never fetched, or trashed by an earlier save of the same
        // deletion through a child context) is no error.
        if (const QFileInfo info(file.toLocalFile()); info.exists() || info.isSymLink())
            basekit::moveItemToTrash(file, run.moved);
        else
            run.absent.add([&] {
                return "Unable to find pdf file to delete: " +
                       platform::quotedForLog(descriptionOf(id), platform::logQuoteLength);
            });
        basekit::recursivelyDeleteEmptyParentFolders(file, root, run.emptiedFolders);
    } catch (const basekit::FileError& error) {
        run.failed.add([&] {
            return "Error deleting URL: " + platform::quotedForLog(text, platform::logQuoteLength) +
                   " " + platform::quotedForLog(error.localizedDescription(),
                                                platform::logQuoteLength);
        });
    }
}

} // namespace

QUrl pdfFolderURL() {
    const std::optional<QString> location =
        platform::UserDefaults::standard().string(common::settings::pdfLocation());
    QString base;
    if (!location) {
        base = QStringLiteral("~/Local/Lumetra");
    } else if (*location == common::settings::pdfLocationDocuments()) {
        const std::optional<QUrl> documents = basekit::userDocumentsURL(QStringLiteral("Lumetra"));
        base = documents ? documents->toLocalFile() : QStringLiteral("~/Documents/Lumetra");
    } else if (*location == common::settings::pdfLocationICloud()) {
        base = QStringLiteral("~/Library/Mobile Documents/com~apple~CloudDocs/Lumetra");
    } else {
        base = *location;
    }
    base = basekit::expandingTilde(base);
    // The folder the program happens to be started from must not decide where the PDFs are: a
    // relative location lies in the home folder.
    if (QDir::isRelativePath(base)) {
        base = QDir::home().absoluteFilePath(base);
        basekit::log::filing().log("PDF location is not an absolute folder, using " +
                                   platform::quotedForLog(base, platform::logQuoteLength));
    }
    return QUrl::fromLocalFile(QDir::cleanPath(base + QStringLiteral("/PDFs")));
}

const QUrl& PDF::defaultPDFsURL() {
    // Fixed for the process: a changed setting takes effect at the next launch.
    static const QUrl folder = pdfFolderURL();
    return folder;
}

std::optional<QUrl> PDF::fileURL() const {
    return fileURLOf(uuid());
}

bool PDF::fileExists() const {
    const std::optional<QUrl> url = fileURL();
    return url && QFileInfo::exists(url->toLocalFile());
}

std::optional<QUrl> PDF::existingFileURL() const {
    return fileExists() ? fileURL() : std::nullopt;
}

QString PDF::description() const {
    return descriptionOf(uuid());
}

void PDF::awakeFromInsert() {
    ManagedObject::awakeFromInsert();
    // The same instant as local time, without asking the time zone (a restore makes 100,000s).
    setDateAdded(QDateTime::currentDateTimeUtc());
    setUuid(QUuid::createUuid());
}

void PDF::awakeFromFetch() {
    ManagedObject::awakeFromFetch();
    if (label() == QStringLiteral("Untitled")) setLabel(std::nullopt);
}

void PDF::willSave() {
    ManagedObject::willSave();
    if (!isDeleted()) return;
    std::shared_ptr<DeletionRun> run = currentDeletionRun();
    const std::optional<QUuid> id = uuidOfFile(*this);
    if (!id) {
        run->absent.add([] {
            return "Unable to find pdf file to delete: " +
                   platform::quotedForLog(descriptionOf(std::nullopt), platform::logQuoteLength);
        });
        return;
    }
    // Tied neither to this save's outcome nor to a later undo: the file simply goes to the Trash.
    // Its path is made on the queue, and one job takes the files gathered meanwhile: the save of
    // an undone restore runs this on the main thread for 150,000 records.
    {
        const std::lock_guard lock(run->waitingMutex);
        run->waiting.push_back(*id);
        if (run->waiting.size() > 1) return; // a job already waits for it
    }
    fileDeletionQueue::async([root = defaultPDFsURL(), run = std::move(run)] {
        std::vector<QUuid> ids;
        {
            const std::lock_guard lock(run->waitingMutex);
            ids.swap(run->waiting);
        }
        for (const QUuid& id : ids)
            trashFileOf(id, root, *run);
    });
}

} // namespace app

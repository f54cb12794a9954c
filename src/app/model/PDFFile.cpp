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
#include "storagekit/Loggers.h"

#include <QDir>
#include <QFileInfo>

namespace app {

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
    const std::optional<QUuid> id = uuid();
    if (!id) return std::nullopt;
    const QString text = basekit::uuidString(*id);
    return QUrl::fromLocalFile(defaultPDFsURL().toLocalFile() + u'/' +
                               basekit::folderPathFromUUID(text, false) + u'/' + text +
                               QStringLiteral(".pdf"));
}

bool PDF::fileExists() const {
    const std::optional<QUrl> url = fileURL();
    return url && QFileInfo::exists(url->toLocalFile());
}

std::optional<QUrl> PDF::existingFileURL() const {
    return fileExists() ? fileURL() : std::nullopt;
}

QString PDF::description() const {
    const std::optional<QUuid> id = uuid();
    return id ? basekit::folderPathFromUUID(basekit::uuidString(*id), false) : QStringLiteral("?");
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
    const std::optional<QUrl> url = fileURL();
    if (!url) {
        storagekit::log::coreData().log(
            "Unable to find pdf file to delete: " +
            platform::quotedForLog(description(), platform::logQuoteLength));
        return;
    }
    // Tied neither to this save's outcome nor to a later undo: the file simply goes to the Trash.
    fileDeletionQueue::async([file = *url, root = defaultPDFsURL()] {
        const QString text = basekit::absoluteString(file);
        basekit::log::filing().log("Move to trash: " +
                                   platform::quotedForLog(text, platform::logQuoteLength));
        try {
            basekit::moveItemToTrash(file);
            basekit::recursivelyDeleteEmptyParentFolders(file, root);
        } catch (const basekit::FileError& error) {
            storagekit::log::coreData().error(
                "Error deleting URL: " + platform::quotedForLog(text, platform::logQuoteLength) +
                " " +
                platform::quotedForLog(error.localizedDescription(), platform::logQuoteLength));
        }
    });
}

} // namespace app

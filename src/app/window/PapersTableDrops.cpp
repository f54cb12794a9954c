#include "app/window/PapersTableDrops.h"

#include "app/model/Paper.h"
#include "app/stack/PDFAdding.h"
#include "app/window/DraggedPapers.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/PaperDragMenuController.h"
#include "app/window/PaperOperations.h"
#include "app/window/PapersTableServices.h"
#include "app/window/PapersTableView.h"

#include "basekit/Loggers.h"
#include "basekit/URLHelpers.h"
#include "common/NotificationNames.h"
#include "common/ReferenceURLs.h"
#include "common/SettingsKeys.h"
#include "deskkit/Drags.h"
#include "deskkit/ModifierKeys.h"
#include "hostkit/DragTypes.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/LogBatch.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "storagekit/Loggers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>

#include <exception>

namespace app {

namespace {

QString extension(const QUrl& url) {
    return QFileInfo(url.path()).suffix().toLower();
}

// Only files on this machine are dropped files: a web link is not one.
QList<QUrl> droppedFiles(const QMimeData& data) {
    QList<QUrl> files;
    for (const QUrl& url : deskkit::draggedURLs(data).value_or(QList<QUrl>()))
        if (url.isLocalFile()) files << url;
    return files;
}

} // namespace

const QStringList& PapersTableDrops::droppableFileExtensions() {
    static const QStringList extensions = {QStringLiteral("pdf"), QStringLiteral("html")};
    return extensions;
}

PapersTableDrops::PapersTableDrops(LibraryViewController& library, QObject* parent)
    : QObject(parent)
    , library_(library) {}

Qt::DropAction PapersTableDrops::validateDrop(const QMimeData& data, int row, bool on) const {
    platform::ManagedObjectContext& context =
        *library_.libraryArrayController().managedObjectContext();
    if (data.hasFormat(hostkit::paperDrag())) {
        if (!on) return Qt::IgnoreAction;
        const Paper* target = library_.arrangedPaper(row);
        if (!target) return Qt::IgnoreAction;
        if (draggedPapers(data, context).contains(const_cast<Paper*>(target)))
            return Qt::IgnoreAction;
        return Qt::MoveAction;
    }
    if (data.hasUrls()) {
        const QList<QUrl> files = droppedFiles(data);
        if (!acceptsDroppedFiles(files)) return Qt::IgnoreAction;
        return on ? Qt::LinkAction : Qt::CopyAction;
    }
    return Qt::IgnoreAction;
}

bool PapersTableDrops::acceptDrop(const QMimeData& data, int row, bool on, QPoint point) {
    platform::ManagedObjectContext& context =
        *library_.libraryArrayController().managedObjectContext();
    if (const QList<Paper*> dragged = draggedPapers(data, context); !dragged.isEmpty()) {
        Paper* target = paper(row);
        PapersTableView* table = library_.libraryTableView();
        if (!target || !table) return false;
        library_.paperDragMenuController().showMenu(dragged, *target, table->viewport(), point);
        return true;
    }
    if (const std::optional<QStringList> links = hostkit::draggedDOIs(data);
        links && !links->isEmpty()) {
        Paper* target = paper(row);
        if (!target) return false;
        paperops::appendNoteLinks(*target, *links);
        return true;
    }
    if (const QList<QUrl> files = droppedFiles(data); !files.isEmpty())
        return importDroppedFiles(files, row, on);
    return false;
}

Paper* PapersTableDrops::paper(int row) const {
    Paper* found = library_.arrangedPaper(row);
    if (!found)
        basekit::log::ui().error(platform::LogMessage("Unable to find paper at index ") + row);
    return found;
}

bool PapersTableDrops::acceptsDroppedFiles(const QList<QUrl>& urls) {
    for (const QUrl& url : urls)
        if (droppableFileExtensions().contains(extension(url)) || basekit::isDirectory(url))
            return true;
    return false;
}

bool PapersTableDrops::moveToTrash() const {
    return platform::UserDefaults::standard().boolForKey(
               common::settings::automaticallyTrashImportedPDF()) ||
           deskkit::optionKeyIsDown();
}

bool PapersTableDrops::importDroppedFiles(const QList<QUrl>& urls, int row, bool on) {
    QList<QUrl> pdfs, pages;
    for (const QUrl& url : urls)
        for (const QUrl& file : common::urls::subFileURLsIfDirectory(url)) {
            const QString kind = extension(file);
            if (kind == QLatin1String("pdf"))
                pdfs << file;
            else if (kind == QLatin1String("html"))
                pages << file;
        }
    const PapersTableServices& services = library_.services();
    if (!on) {
        if (services.addReferences) services.addReferences(pages);
        const bool trash = moveToTrash();
        if (services.importPDFs) services.importPDFs(pdfs, trash, true);
        return true;
    }
    attachDroppedPDFs(pdfs, row);
    if (pages.size() == 1) {
        basekit::log::ui().log("Parse using " + platform::quotedForLog(pages.first().toString(),
                                                                       platform::logQuoteLength));
        if (Paper* target = library_.arrangedPaper(row)) {
            try {
                target->updateMetadata(pages.first());
            } catch (const std::exception& error) {
                basekit::log::ui().error(
                    "Unable to parse " +
                    platform::quotedForLog(pages.first().toString(), platform::logQuoteLength) +
                    ": " +
                    platform::quotedForLog(QString::fromUtf8(error.what()),
                                           platform::logQuoteLength));
            }
        }
    }
    return true;
}

void PapersTableDrops::attachDroppedPDFs(const QList<QUrl>& files, int row) {
    platform::ManagedObjectContext& view =
        *library_.libraryArrayController().managedObjectContext();
    if (view.commitEditing()) {
        try {
            view.save();
        } catch (const std::exception&) {
            // The attachment goes on; the next save tries again.
        }
    }
    Paper* target = paper(row);
    if (!target) return;
    basekit::log::ui().log(platform::LogMessage("Import ") + files.size() + " urls to " +
                           platform::quotedForLog(target->description(), platform::logQuoteLength));
    const bool trash = moveToTrash();
    const std::shared_ptr<platform::ManagedObjectContext> background =
        library_.libraryArrayController().backgroundContext();
    if (!background) return;
    const platform::ManagedObjectID id = target->objectID();
    const std::weak_ptr<platform::ManagedObjectContext> viewContext = view.weak_from_this();
    background->perform([background = background.get(), viewContext, id, files, trash] {
        Paper* found = app::paper(*background, id);
        if (!found) {
            storagekit::log::coreData().error("Unable to get background paper");
            return;
        }
        background->refreshObject(found, false);
        // A drop may bring thousands of files: the first few of each kind are named.
        constexpr qint64 named = AddedFilesLog::named;
        platform::LogBatch skipped(basekit::log::filing(), platform::LogLevel::Default,
                                   "Skipping: ", named);
        platform::LogBatch imported(basekit::log::filing(), platform::LogLevel::Default,
                                    "Import: ", named);
        AddedFilesLog added;
        for (const QUrl& file : files) {
            const auto quoted = [&file] {
                return platform::quotedForLog(file.toString(), platform::logQuoteLength);
            };
            if (extension(file) != QLatin1String("pdf")) {
                skipped.add([&] { return "Skipping " + quoted(); });
                continue;
            }
            imported.add([&] { return "Import " + quoted(); });
            // The file goes to the Trash only once it is stored; failures are logged there.
            addPDFContentsOf(*found, file.toLocalFile(), trash, added);
        }
        try {
            background->save();
        } catch (const std::exception& error) {
            basekit::log::filing().error(
                "Failed to import PDF: " +
                platform::quotedForLog(QString::fromUtf8(error.what()), platform::logQuoteLength));
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [viewContext] {
                if (const std::shared_ptr<platform::ManagedObjectContext> view =
                        viewContext.lock()) {
                    try {
                        view->save();
                    } catch (const std::exception& error) {
                        storagekit::log::coreData().error(
                            "Failed to save main context after importing PDF: " +
                            platform::quotedForLog(QString::fromUtf8(error.what()),
                                                   platform::logQuoteLength));
                    }
                }
                platform::NotificationCenter::defaultCenter().post(
                    common::notification::updatedPDFs());
            },
            Qt::QueuedConnection);
    });
}

} // namespace app

/*
 * Gives a paper a new PDF record and puts the file in its place, either copied from a source path
 * or written from bytes in memory. The record is inserted first because the file's path is asked
 * of it, and it is deleted again when the file cannot be made. The overloads that take a context
 * do this work. Those that take a paper use the paper's own context, keep the insertion out of
 * undo on the main thread and, for a source path, can then trash the source. No save is called
 * here: the file is on disk before the context is saved.
 */
#include "app/stack/PDFAdding.h"

#include "app/model/LibraryQueries.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"

#include "basekit/FileError.h"
#include "basekit/FileSystem.h"
#include "basekit/Loggers.h"
#include "platform/store/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <filesystem>

using platform::ManagedObjectContext;

namespace app {

namespace {

const platform::Logger& filing() {
    return basekit::log::filing();
}

PDF* newPDF(ManagedObjectContext& context, Paper* paper) {
    auto* pdf = context.insertObject<PDF>(PDF::entityName());
    pdf->setPaper(paper);
    return pdf;
}

// The record's file path with its folders made; nothing (and the record gone) without one.
std::optional<QString> preparedFilePath(ManagedObjectContext& context, PDF* pdf) {
    const std::optional<QUrl> url = pdf->fileURL();
    if (!url) {
        filing().error("Unable to get url for new PDF");
        // Deleted here already, so a caller that gets nothing just returns null.
        context.deleteObject(pdf);
        return std::nullopt;
    }
    const QString path = url->toLocalFile();
    std::error_code code;
    // Folders that already exist are no error, so later PDFs can share them.
    std::filesystem::create_directories(basekit::toStdPath(QFileInfo(path).path()), code);
    basekit::throwIfFailed(QFileInfo(path).path(), code);
    return path;
}

// Adding a record from the main thread is not something the user undoes.
template <class Body> auto withUndoRule(ManagedObjectContext& context, Body&& body) {
    platform::UndoManager* undoManager = context.undoManager();
    // The application is checked before its thread is read: without one, as without an undo
    // manager or on another thread, the body runs directly.
    if (undoManager && QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread())
        return withoutUndoRegistration(*undoManager, body);
    return body();
}

platform::LogMessage trashLine(const QString& path) {
    return "Move to trash " + platform::quotedForLog(path, platform::logQuoteLength);
}

// In the paper's own context; nothing without one.
PDF* addPDFAsOwned(Paper& paper, const QByteArray& data) {
    ManagedObjectContext* context = paper.managedObjectContext();
    if (!context) return nullptr;
    return withUndoRule(*context, [&] { return addPDF(*context, &paper, data); });
}

} // namespace

// Returns null when the record has no file URL, but throws FileError when the folders or the copy
// fail, with the record deleted first.
PDF* addPDF(ManagedObjectContext& context, Paper* paper, const QString& sourcePath) {
    PDF* pdf = newPDF(context, paper);
    try {
        const std::optional<QString> path = preparedFilePath(context, pdf);
        if (!path) return nullptr;
        std::error_code code;
        // Without copy options an existing file at the target is an error, so no other file is
        // overwritten.
        std::filesystem::copy_file(basekit::toStdPath(sourcePath), basekit::toStdPath(*path), code);
        basekit::throwIfFailed(sourcePath, code);
    } catch (const basekit::FileError&) {
        context.deleteObject(pdf);
        throw;
    }
    return pdf;
}

// Unlike the copying overload, this one lets no FileError out: the reason is logged, the record
// deleted and null returned.
PDF* addPDF(ManagedObjectContext& context, Paper* paper, const QByteArray& data) {
    PDF* pdf = newPDF(context, paper);
    QString failure;
    try {
        const std::optional<QString> path = preparedFilePath(context, pdf);
        if (!path) return nullptr;
        QSaveFile file(*path);
        // QSaveFile puts the data at the path only on commit, so a short write leaves no partial
        // PDF there. The tests stop at the first failure, whose reason errorString() then gives.
        if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
            return pdf;
        failure = file.errorString();
    } catch (const basekit::FileError& error) {
        failure = error.localizedDescription();
    }
    filing().log("Unable to write data: " +
                 platform::quotedForLog(failure, platform::logQuoteLength));
    context.deleteObject(pdf);
    return nullptr;
}

void addPDF(Paper& paper, const QString& sourcePath, bool moveToTrash) {
    ManagedObjectContext* context = paper.managedObjectContext();
    if (!context) return;
    // A FileError from the copy leaves the function here, so the source is trashed only after it
    // was copied.
    withUndoRule(*context, [&] { return addPDF(*context, &paper, sourcePath); });
    if (!moveToTrash) return;
    try {
        filing().log(trashLine(sourcePath));
        basekit::moveItemToTrash(QUrl::fromLocalFile(sourcePath));
    } catch (const basekit::FileError&) {
        // The PDF is in the library; a source that stays where it was is no loss.
    }
}

PDF* addPDF(Paper& paper, const QByteArray& data) {
    if (!paper.managedObjectContext()) return nullptr;
    // LogMessage comes first because adding a number to a bare literal would move its pointer
    // instead of appending digits.
    filing().log(platform::LogMessage("Add PDF: ") + data.size() + " bytes");
    return addPDFAsOwned(paper, data);
}

AddedFilesLog::AddedFilesLog()
    : added(filing(), platform::LogLevel::Default, "Add PDF: ", named)
    , trashed(filing(), platform::LogLevel::Default, "Move to trash: ", named)
    , moved(filing(), platform::LogLevel::Default, "Move to the Trash: ", named)
    , unimported(filing(), platform::LogLevel::Default, "Unable to import PDF at URL: ", named) {}

// Throws no FileError, unlike the overload that copies: failures end in the log.
void addPDFContentsOf(Paper& paper, const QString& sourcePath, bool moveToTrash,
                      AddedFilesLog& log) {
    QString failure;
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        failure = source.errorString();
    } else {
        const QByteArray data = source.readAll();
        source.close();
        if (!paper.managedObjectContext()) return;
        log.added.add([&] { return platform::LogMessage("Add PDF: ") + data.size() + " bytes"; });
        // A failed add was logged by addPDF, and the source stays where it is.
        if (!addPDFAsOwned(paper, data) || !moveToTrash) return;
        try {
            log.trashed.add([&] { return trashLine(sourcePath); });
            basekit::moveItemToTrash(QUrl::fromLocalFile(sourcePath), log.moved);
            return;
        } catch (const basekit::FileError& error) {
            failure = error.localizedDescription();
        }
    }
    // Reached when the source cannot be opened, or when trashing it fails after the PDF was added;
    // the record stays in that case.
    log.unimported.add([&] {
        return "Unable to import PDF at URL: " +
               platform::quotedForLog(sourcePath, platform::logQuoteLength) + " (" +
               platform::quotedForLog(failure, platform::logQuoteLength) + ") for " +
               platform::quotedForLog(paper.description(), platform::logQuoteLength);
    });
}

} // namespace app

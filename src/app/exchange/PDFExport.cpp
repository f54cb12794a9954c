/*
 * Exports the stored PDF files of a list of records, or the text in them, into a folder. Both
 * public exports go through `schedule`, which reduces the records to object IDs and runs one of
 * two routines on the queue of a new child context. The routine resolves each ID to a path and an
 * export name, claims a unique file name in the folder and writes through a `QSaveFile`. Problems
 * with single files are gathered or logged while the loop goes on, and alerts are queued to the
 * main thread. The library is checked for failed reads before and after the routine.
 */
#include "app/exchange/PDFExport.h"

#include "app/model/PDF.h"
#include "app/model/Paper.h"

#include "basekit/FileError.h"
#include "basekit/Loggers.h"
#include "basekit/StringHelpers.h"
#include "basekit/URLHelpers.h"
#include "common/ExchangeTexts.h"
#include "deskkit/Alerts.h"
#include "platform/log/LogBatch.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectID.h"
#include "platform/store/StoreError.h"
#include "storagekit/ContextHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>
#include <QUrl>

#include <memory>

namespace app {

namespace {

using platform::ManagedObjectContext;
using platform::ManagedObjectID;

constexpr qint64 maximumNameLength = 36;
// 1 << 20 is 1,048,576 bytes, so a copy asks for one such block at a time whatever the size of the
// file.
constexpr qint64 copyBlockSize = 1 << 20;

// Together these bound the alert's text: a failed copy's line shortens name and reason separately,
// so it takes at most 80 + 2 + 80 = 162 characters, and at most 20 such lines appear.
constexpr qsizetype namesShownAtMost = 20;
constexpr qsizetype nameShownLength = 80;

// The ellipsis counts towards the limit: 80 characters come back whole, while 81 become the first
// 79 plus the ellipsis, 80 again.
QString shortened(const QString& text) {
    return text.size() > nameShownLength ? text.first(nameShownLength - 1) + QChar(0x2026) : text;
}

// One alert for all the files of an export that failed, however many: a line for each of the
// first ones (`line` makes it), then how many more. It waits for the user without holding up
// the window or the work, so alerts never pile up.
template <class Item, class Line>
void showFailedFilesAlert(const QString& message, const QString& header, const QList<Item>& items,
                          Line line) {
    // Each item starts with its own line break, so this one leaves an empty line between the
    // header and the list.
    QString listed = header + QStringLiteral("\n");
    // `first` needs a count no larger than the list, hence the minimum for lists shorter than the
    // limit.
    for (const Item& item : items.first(std::min(items.size(), namesShownAtMost)))
        listed += u'\n' + line(item);
    // With 23 items, 20 are listed and the last line gets the count 3; with exactly 20 there is no
    // such line.
    if (items.size() > namesShownAtMost)
        listed += u'\n' + common::texts::andMoreNotFound().arg(
                              basekit::countText(items.size() - namesShownAtMost));
    deskkit::showFailureAlert(message, listed);
}

void showFailedExportAlert(const QString& name, const QString& reason) {
    deskkit::showFailureAlert(common::texts::failedPDFExport(),
                              name + QStringLiteral("\n\n") + reason);
}

void showFailedCopiesAlert(const QList<FailedCopy>& failures) {
    showFailedFilesAlert(common::texts::failedPDFExport(), common::texts::pdfsNotExported(),
                         failures, [](const FailedCopy& failure) {
                             return shortened(failure.name) + QStringLiteral(": ") +
                                    shortened(failure.reason);
                         });
}

void showMissingFilesAlert(const QStringList& names) {
    showFailedFilesAlert(common::texts::pdfFilesNotFound(), common::texts::pdfTextsNotExported(),
                         names, shortened);
}

// Calls `present` on the main thread without waiting for it.
template <class Present, class... Arguments>
void presentOnMainThread(Present present, Arguments... arguments) {
    // The application object is the receiver, so the call runs in its thread's event loop. The
    // arguments are captured by value because the export's own lists may be gone by the time it
    // runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [present, arguments...] { present(arguments...); },
        Qt::QueuedConnection);
}

// What one record exports: its stored file and the name its paper gives it.
struct Source {
    // The path is not checked for existence here: `copy` finds a missing file when it opens it,
    // and `writeTexts` tests for it first.
    QString path;
    QString name;
};

// Nothing for a record that is not a PDF, or has no uuid or no paper.
std::optional<Source> source(ManagedObjectContext& context, const ManagedObjectID& id) {
    // The cast also gives null for a null pointer, so one test covers both an object that was not
    // found and one of another type.
    const auto* pdf = dynamic_cast<PDF*>(context.existingObject(id));
    if (!pdf) return std::nullopt;
    const std::optional<QUrl> file = pdf->fileURL();
    if (!file) return std::nullopt;
    const Paper* paper = pdf->paper();
    if (!paper) return std::nullopt;
    return Source{file->toLocalFile(), exportName(paper->title())};
}

// Writes the bytes that `write` produces onto the destination the folder named for us. The
// name was created empty and exclusively, so the save replaces only our own empty file; when
// nothing gets written it is removed again. Answers the reason of a failure, or nothing.
std::optional<QString> writeOnto(const QString& destination,
                                 const std::function<std::optional<QString>(QSaveFile&)>& write) {
    // `QSaveFile` collects the bytes apart from the destination and puts them in place at
    // `commit`, so a write that breaks off never leaves half a file under the final name.
    QSaveFile file(destination);
    std::optional<QString> failure;
    // The order matters: `write` runs only on an opened file, and `commit` is reached only when
    // `write` gave no reason. The single `=` in the second condition is an assignment that keeps
    // that reason for the return.
    if (!file.open(QIODevice::WriteOnly))
        failure = file.errorString();
    else if ((failure = write(file)))
        file.cancelWriting();
    else if (!file.commit())
        failure = file.errorString();
    // Only an empty file is removed; if something else has put content under this name meanwhile,
    // it stays.
    if (failure && QFile(destination).size() == 0) QFile::remove(destination);
    return failure;
}

// Answers the reason of the first failed read or write, or nothing on success. An empty source
// never enters the loop and counts as copied.
std::optional<QString> copy(const QString& sourcePath, QSaveFile& destination) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) return source.errorString();
    while (!source.atEnd()) {
        const QByteArray block = source.read(copyBlockSize);
        // An empty block alone does not tell a failure from the end of the file, so the error
        // state decides.
        if (block.isEmpty() && source.error() != QFileDevice::NoError) return source.errorString();
        if (destination.write(block) != block.size()) return destination.errorString();
    }
    return std::nullopt;
}

void copyPDFs(ManagedObjectContext& context, const QList<ManagedObjectID>& ids,
              const QString& folder, const PDFExportHooks& hooks) {
    // An export of the whole library names its first files and counts the rest.
    platform::LogBatch exported(basekit::log::ui(), platform::LogLevel::Default, "Export: ");
    platform::LogBatch uncopied(basekit::log::filing(), platform::LogLevel::Error,
                                "Unable to copy item: ");
    QList<FailedCopy> failures;
    for (const ManagedObjectID& id : ids) {
        const std::optional<Source> found = source(context, id);
        // A record without a source is passed over and does not count as a failed copy.
        if (!found) continue;
        exported.add([&] {
            return "Export " + platform::quotedForLog(basekit::absoluteString(found->path),
                                                      platform::logQuoteLength);
        });
        // The name is claimed before any byte is copied, so two papers with the same title get
        // different files.
        const QString destination =
            basekit::appendingUniqueFileName(QUrl::fromLocalFile(folder), found->name,
                                             QStringLiteral("pdf"))
                .toLocalFile();
        const std::optional<QString> failure =
            writeOnto(destination, [&](QSaveFile& file) { return copy(found->path, file); });
        if (!failure) continue;
        uncopied.add([&] {
            return "Unable to copy item: " +
                   platform::quotedForLog(*failure, platform::logQuoteLength);
        });
        failures << FailedCopy{found->name, *failure};
    }
    // Sent once after the loop with the whole list; an empty hook tests false and gives way to the
    // built-in alert.
    if (!failures.isEmpty())
        presentOnMainThread(hooks.presentFailures ? hooks.presentFailures : showFailedCopiesAlert,
                            failures);
}

// The unnamed hooks parameter keeps the signature the same as that of `copyPDFs`, so that both fit
// `Routine`.
void writeTexts(ManagedObjectContext& context, const QList<ManagedObjectID>& ids,
                const QString& folder, const PDFExportHooks&) {
    // As for the files: the first of each kind of line named, the rest counted.
    const auto& log = basekit::log::filing();
    platform::LogBatch asked(log, platform::LogLevel::Default, "Export: ");
    platform::LogBatch read(log, platform::LogLevel::Default, "Export as text: ");
    platform::LogBatch unwritten(log, platform::LogLevel::Error, "Unable to export text: ");
    platform::LogBatch written(log, platform::LogLevel::Default, "Exported: ");
    QStringList missing;
    for (const ManagedObjectID& id : ids) {
        asked.add([&] {
            return "Export " +
                   platform::quotedForLog(id.uriRepresentation(), platform::logQuoteLength);
        });
        const std::optional<Source> found = source(context, id);
        if (!found) continue;
        read.add([&] {
            return "Export as text: " + platform::quotedForLog(basekit::absoluteString(found->path),
                                                               platform::logQuoteLength);
        });
        // Tested before opening, so that a missing file reaches the alert while one that cannot be
        // opened as a PDF is just skipped.
        if (!QFileInfo::exists(found->path)) {
            missing << found->name;
            continue;
        }
        const std::optional<platform::PdfDocument> document =
            platform::PdfDocument::open(found->path);
        if (!document || document->isLocked()) continue;
        const QString text = document->text();
        // Trimming serves only this test; the text keeps its outer white space. All the skips come
        // before a name is claimed, so a skipped record leaves no empty file in the folder.
        if (text.trimmed().isEmpty()) continue;
        // The encoder writes the byte-order mark only at the start of its output, so each file
        // needs a new one. The text "hi" becomes the six bytes FF FE 68 00 69 00.
        QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        const QByteArray bytes = encoder.encode(cleanedPDFText(text));
        const QString destination =
            basekit::appendingUniqueFileName(QUrl::fromLocalFile(folder), found->name,
                                             QStringLiteral("txt"))
                .toLocalFile();
        const std::optional<QString> failure =
            writeOnto(destination, [&bytes](QSaveFile& file) -> std::optional<QString> {
                // A short write counts as a failure too, which makes `writeOnto` drop the file.
                if (file.write(bytes) != bytes.size()) return file.errorString();
                return std::nullopt;
            });
        if (failure)
            unwritten.add([&] {
                return "Unable to export text: " +
                       platform::quotedForLog(*failure, platform::logQuoteLength);
            });
        else
            written.add([&] {
                // The size is that of the encoded bytes, mark included, not the number of
                // characters: "hi" is logged as 6.
                return platform::LogMessage("Exported ") + bytes.size() + " bytes to " +
                       platform::quotedForLog(basekit::absoluteString(destination),
                                              platform::logQuoteLength);
            });
    }
    if (!missing.isEmpty()) presentOnMainThread(showMissingFilesAlert, missing);
}

using Routine = std::function<void(ManagedObjectContext&, const QList<ManagedObjectID>&,
                                   const QString&, const PDFExportHooks&)>;

// The store's word when a read of the library failed or found it damaged: a record that could not
// be read was left out as if it had none.
std::optional<QString> unreadLibrary(const ManagedObjectContext& context) {
    try {
        // The check reports by throwing; turning that into a value lets `schedule` test it before
        // and after the routine. Exceptions of other types pass through.
        storagekit::checkNothingUnread(context);
        return std::nullopt;
    } catch (const platform::StoreError& error) {
        return error.message();
    }
}

void schedule(ManagedObjectContext& context, const QList<PDF*>& records, const QString& folder,
              const QString& title, PDFExportHooks hooks, Routine routine) {
    // The records belong to the caller's context, so only their IDs cross to the child's queue,
    // where `source` looks each one up again. Null entries are dropped here.
    QList<ManagedObjectID> ids;
    ids.reserve(records.size());
    for (const PDF* record : records)
        if (record) ids << record->objectID();
    std::shared_ptr<ManagedObjectContext> child = context.newChildContext();
    // This reference is taken first because the capture below moves `child` and leaves it null.
    // The closure then holds the shared pointer, which keeps the context alive while the work
    // runs.
    ManagedObjectContext& queue = *child;
    queue.perform([child = std::move(child), ids, folder, title, hooks = std::move(hooks),
                   routine = std::move(routine)] {
        std::optional<QString> unread = unreadLibrary(*child);
        if (!unread) {
            routine(*child, ids, folder, hooks);
            // The second answer replaces the first, which was empty, so one export shows at most
            // one alert about the library.
            unread = unreadLibrary(*child);
        }
        if (unread)
            presentOnMainThread(hooks.presentFailure ? hooks.presentFailure : showFailedExportAlert,
                                title, *unread);
        // Called even when the first check kept the routine from running. Alerts are only queued
        // by then and may not have been shown yet.
        if (hooks.completion) hooks.completion();
    });
}

} // namespace

void exportPDFs(ManagedObjectContext& context, const QList<PDF*>& records, const QString& folder,
                PDFExportHooks hooks) {
    schedule(context, records, folder, common::texts::exportPDFs(), std::move(hooks), copyPDFs);
}

void exportPDFText(ManagedObjectContext& context, const QList<PDF*>& records, const QString& folder,
                   PDFExportHooks hooks) {
    schedule(context, records, folder, common::texts::exportPDFText(), std::move(hooks),
             writeTexts);
}

QString exportName(const std::optional<QString>& title) {
    if (!title) return common::texts::untitledExportName();
    // A slash would be read as a folder separator in the path. The swap is one character for one,
    // so it does not change the length after the cut: "A/B tests" gives "A-B tests".
    return basekit::truncatedToWords(*title, maximumNameLength).replace(u'/', u'-');
}

QString cleanedPDFText(const QString& text) {
    QString cleaned = basekit::folded(text, basekit::Folding::DiacriticInsensitive);
    // Must come before the line breaks turn into spaces: "exam-\nple of\ntext" becomes "example of
    // text", while the other order would leave "exam- ple of text".
    cleaned.remove(QStringLiteral("-\n"));
    cleaned.replace(u'\n', u' ');
    return cleaned;
}

} // namespace app

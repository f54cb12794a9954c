/*
 * Lists the library's PDF records whose file is missing, answers whether a record exists for a
 * peer's request, and files the PDFs a peer sends. The search runs on a private child context and
 * posts its result back to the manager's thread as object IDs, which are looked up again in the
 * main context. A received file passes from receiveResource, which matches it against the open
 * request, to a queued store, which copies it beside its destination and lets place give it its
 * final name. loads_ keeps the searches under way so that the destructor can wait for them.
 */
#include "app/peer/LumetraMissingMediaManager.h"

#include "app/model/LibraryQueries.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/stack/CoreDataStack.h"

#include "basekit/DataHelpers.h"
#include "basekit/Loggers.h"
#include "basekit/StringHelpers.h"
#include "platform/log/LogBatch.h"
#include "platform/log/LogText.h"
#include "platform/store/StoreError.h"
#include "storagekit/ContextHelpers.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace app {

using platform::ManagedObjectContext;
using platform::ManagedObjectID;

LumetraMissingMediaManager::LumetraMissingMediaManager()
    : LumetraMissingMediaManager(&CoreDataStack::shared().persistentContainer().viewContext(),
                                 PDF::defaultPDFsURL().toLocalFile()) {}

// The context may be null: the missing list then comes out empty, holdsMedia answers false and a
// received file is deleted and reported as failed. The same happens to a received file when there
// is no base directory.
LumetraMissingMediaManager::LumetraMissingMediaManager(ManagedObjectContext* mainContext,
                                                       std::optional<QString> baseDirectory)
    : mainContext_(mainContext) {
    setBaseDirectoryURL(std::move(baseDirectory));
}

// Waiting lets the search block end while the manager still exists; a result it has queued by then
// is dropped by Qt, because the manager is the receiver of that call.
LumetraMissingMediaManager::~LumetraMissingMediaManager() {
    // A query still running posts to this manager: let it finish first.
    for (const auto& load : loads_)
        load->performAndWait([] {});
}

// The list is emptied at once and filled when the search ends. Without a context done runs before
// this returns, otherwise later from the event loop, so a caller must cope with both orders.
void LumetraMissingMediaManager::getMissingMedia(std::function<void()> done) {
    setMissingMediaArray({});
    if (!mainContext_) {
        if (done) done();
        return;
    }
    auto child = mainContext_->newChildContext(ManagedObjectContext::ConcurrencyType::PrivateQueue);
    loads_ << child;
    child->perform([this, child, done = std::move(done)] {
        // From here to the queued call the code runs on the child's queue, so objects are read
        // through the child and not through mainContext_.
        const QList<ManagedObjectID> ids = pdfObjectIDs(*child, false);
        basekit::log::filing().log(platform::LogMessage(ids.size()) + " missing media items");
        {
            // A library restored without its files misses 150,000: the first titles are named.
            platform::LogBatch titles(basekit::log::filing(), platform::LogLevel::Default,
                                      "Missing media titles: ");
            for (const ManagedObjectID& id : ids) {
                const auto* pdf = dynamic_cast<PDF*>(child->existingObject(id));
                const Paper* paper = pdf ? pdf->paper() : nullptr;
                if (!paper) continue;
                titles.add([paper]() -> platform::LogMessage {
                    const std::optional<QString> title = paper->title();
                    if (!title) return "Untitled";
                    return platform::quotedForLog(
                        basekit::truncatedToWords(*title, 36).replace(u'/', u'-'),
                        platform::logQuoteLength);
                });
            }
        }
        // Only IDs are used on the other side, since the child's objects belong to its own queue.
        // The manager's thread also does the removal from loads_, which keeps the list off the
        // child's queue.
        QMetaObject::invokeMethod(
            this,
            [this, child, ids, done] {
                loads_.removeOne(child);
                // This counts the IDs found, while the list below leaves out a record that is gone
                // or has no UUID: 5 IDs with one such record give the number 5 and 4 entries.
                setInitialNumberOfMissingFiles(ids.size());
                QList<peerkit::MissingMedia> missing;
                for (const ManagedObjectID& id : ids) {
                    const auto* pdf = dynamic_cast<PDF*>(mainContext_->existingObject(id));
                    if (const std::optional<QUuid> uuid = pdf ? pdf->uuid() : std::nullopt)
                        missing << peerkit::MissingMedia{basekit::uuidString(*uuid),
                                                         QStringLiteral("pdf")};
                }
                setMissingMediaArray(missing);
                if (done) done();
            },
            Qt::QueuedConnection);
    });
}

// Looks for a record only, not for its file on disk. The extension must be exactly "pdf" in lower
// case, and text that is no UUID is refused before the library is asked.
bool LumetraMissingMediaManager::holdsMedia(const QString& uuidString,
                                            const QString& pathExtension) const {
    if (!mainContext_ || pathExtension != u"pdf") return false;
    const QUuid uuid = QUuid::fromString(uuidString);
    if (uuid.isNull()) return false;
    platform::FetchRequest request(PDF::entityName(),
                                   platform::Predicate::equal(QStringLiteral("uuid"), uuid));
    // One match settles the question, so the count need not go further.
    request.fetchLimit = 1;
    bool found = false;
    mainContext_->performAndWait([&] {
        try {
            found = mainContext_->count(request) > 0;
        } catch (const platform::StoreError&) {
            // Declined (see the header). The store has told the user once; a peer's requests
            // log nothing more.
        }
    });
    return found;
}

// Takes over the file at path, which is gone in the end on each way through. An unrequested file
// calls neither callback, because the run is still waiting for the requested one.
void LumetraMissingMediaManager::receiveResource(const QString& name, const QString& path,
                                                 std::function<void()> onSuccess,
                                                 std::function<void()> onFailure) {
    if (!mainContext_ || !baseDirectoryURL()) {
        QFile::remove(path);
        if (onFailure) onFailure();
        return;
    }
    if (openRequest() != name) {
        // Nothing asked for this file: it is not stored and the open request stays open.
        basekit::log::filing().log("Dropped unrequested resource: " + platform::quotedForLog(name));
        QFile::remove(path);
        return;
    }
    // Cleared before the store is queued, so a second delivery under the same name no longer
    // matches and is dropped above.
    clearOpenRequest();
    QMetaObject::invokeMethod(
        this,
        [this, name, path, onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)] {
            store(name, path, onSuccess, onFailure);
        },
        Qt::QueuedConnection);
}

bool LumetraMissingMediaManager::linkFile(const QByteArray& source, const QByteArray& destination) {
    return ::link(source.constData(), destination.constData()) == 0;
}

// Answers an empty string on success. A failed link leaves its reason in errno: EEXIST ends the
// attempt, and any other error leads to the copy.
QString LumetraMissingMediaManager::place(const QString& temporary, const QString& destination) {
    // A link never replaces: a file already in place stays as it is.
    if (linkFile(QFile::encodeName(temporary), QFile::encodeName(destination))) return {};
    if (errno == EEXIST) return QString::fromLocal8Bit(std::strerror(errno));
    // No hard links on this file system: the bytes go into a file created only if none is there.
    QFile target(destination);
    // NewOnly makes the open fail when the file exists. That return must not remove the target,
    // which would then be somebody else's file.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return target.errorString();
    QFile source(temporary);
    bool copied = source.open(QIODevice::ReadOnly);
    // A file of 2.5 MiB goes over in blocks of 1, 1 and 0.5 MiB. An empty block before the end
    // means a read error, and a short write stops the loop too; an empty source skips the loop and
    // counts as copied.
    while (copied && !source.atEnd()) {
        const QByteArray block = source.read(1024 * 1024);
        copied = !block.isEmpty() && target.write(block) == block.size();
    }
    // QFile buffers its writes, so a full disk may show only at the flush.
    if (copied && target.flush()) return {};
    // Reached only when this call created the target, so just its own partial copy is removed.
    target.remove();
    return QStringLiteral("Cannot copy the file into ") + destination;
}

// Runs from the event loop after receiveResource has checked the context and the base directory. A
// return inside the block leaves only the block: the received file is still deleted and onFailure
// called.
void LumetraMissingMediaManager::store(const QString& name, const QString& path,
                                       const std::function<void()>& onSuccess,
                                       const std::function<void()>& onFailure) {
    bool stored = false;
    mainContext_->performAndWait([&] {
        // A record that could not be read stores nothing: the file is refused as one unasked.
        QList<platform::ManagedObject*> records;
        // A failed read leaves records empty, which the check below treats like a name without a
        // record.
        storagekit::stoppedByFailedRead("Storing a received PDF", [&] {
            records = storagekit::arrayOfObjects(
                *mainContext_, PDF::entityName(),
                platform::Predicate::equal(QStringLiteral("uuid"), QUuid::fromString(name)));
        });
        if (records.isEmpty()) return;
        const QString folder =
            *baseDirectoryURL() + u'/' + basekit::folderPathFromUUID(name, false);
        const QString destination = folder + u'/' + name + QStringLiteral(".pdf");
        // The temporary file lies in the destination's folder because a hard link cannot cross
        // file systems. The fresh UUID keeps two attempts for the same name apart, and the
        // destination name never shows a half-written copy when the link works.
        const QString temporary = folder + QStringLiteral("/.") + name + u'.' +
                                  QUuid::createUuid().toString(QUuid::Id128) +
                                  QStringLiteral(".part");
        QString error;
        if (!QDir().mkpath(folder)) {
            error = QStringLiteral("Cannot create the folder ") + folder;
        } else if (QFile source(path); !source.copy(temporary)) {
            error = source.errorString();
        } else {
            error = place(temporary, destination);
        }
        // After a successful link the bytes live on under the destination name; after a failure
        // this clears what the copy left behind.
        QFile::remove(temporary);
        if (!error.isEmpty()) {
            basekit::log::filing().error("Unable to copy resource: " +
                                         platform::quotedForLog(error, platform::logQuoteLength));
            return;
        }
        stored = true;
    });
    // The callbacks come last, outside the context's block and with the received file already
    // gone.
    QFile::remove(path);
    if (stored) {
        if (onSuccess) onSuccess();
    } else if (onFailure) {
        onFailure();
    }
}

} // namespace app

#include "storagekit/ContextHelpers.h"

#include "storagekit/Loggers.h"

#include "common/SavingTexts.h"
#include "platform/store/StoreError.h"

using platform::FetchRequest;
using platform::ManagedObject;
using platform::ManagedObjectContext;
using platform::StoreError;

namespace storagekit {

namespace {

// An entity the model lacks is the caller's mistake, not a failure to report.
FetchRequest request(const ManagedObjectContext& context, const QString& entityName) {
    Q_ASSERT_X(context.model().entity(entityName), "storagekit",
               qPrintable(QStringLiteral("unknown entity ") + entityName));
    return FetchRequest(entityName);
}

QString describe(const std::optional<platform::Predicate>& predicate) {
    return predicate ? predicate->predicateFormat() : QStringLiteral("nil");
}

// Runs the read; a failure is logged with what was asked, then thrown on.
template <class Read> auto logged(const platform::LogMessage& asked, Read&& read) {
    try {
        return read();
    } catch (const StoreError& error) {
        log::coreData().error(asked + ": " +
                              platform::quotedForLog(error.message(), platform::logQuoteLength));
        throw;
    }
}

platform::LogMessage failedRequest(const std::optional<platform::Predicate>& predicate) {
    return "Failed to execute request with predicate " +
           platform::quotedForLog(describe(predicate), platform::logQuoteLength);
}

} // namespace

QList<ManagedObject*> arrayOfObjects(ManagedObjectContext& context, const QString& entityName,
                                     const std::optional<platform::Predicate>& predicate,
                                     const QList<platform::SortDescriptor>& sortDescriptors,
                                     std::optional<int> fetchLimit) {
    FetchRequest fetch = request(context, entityName);
    fetch.predicate = predicate;
    fetch.sortDescriptors = sortDescriptors;
    if (fetchLimit) fetch.fetchLimit = *fetchLimit;
    return logged(failedRequest(predicate), [&] { return context.fetch(fetch); });
}

ManagedObject* object(ManagedObjectContext& context, const QString& entityName,
                      const std::optional<platform::Predicate>& predicate) {
    FetchRequest fetch = request(context, entityName);
    fetch.predicate = predicate;
    const QList<ManagedObject*> found =
        logged("Failed to execute request", [&] { return context.fetch(fetch); });
    return found.size() == 1 ? found.first() : nullptr;
}

int countOfObjects(ManagedObjectContext& context, const QString& entityName) {
    return logged("Failed to execute count of type: " +
                      platform::quotedForLog(entityName, platform::logQuoteLength),
                  [&] { return context.count(request(context, entityName)); });
}

ManagedObject* insertObject(ManagedObjectContext& context, const QString& entityName) {
    return context.insertObject(entityName);
}

void deleteAllObjects(ManagedObjectContext& context, const QString& entityName) {
    const QList<ManagedObject*> objects = logged(
        failedRequest(std::nullopt), [&] { return context.fetch(request(context, entityName)); });
    for (ManagedObject* object : objects)
        context.deleteObject(object);
}

void stoppedByFailedRead(const platform::LogMessage& what, const std::function<void()>& work) {
    try {
        work();
    } catch (const StoreError& error) {
        log::coreData().error(what + " stopped: " +
                              platform::quotedForLog(error.message(), platform::logQuoteLength));
    }
}

void checkNothingUnread(const ManagedObjectContext& context) {
    const platform::PersistentStore& store = context.persistentStore();
    if (store.isDamaged())
        throw StoreError(StoreError::Code::Damaged, common::texts::libraryPartlyUnread());
    if (store.hasFailedToRead())
        throw StoreError(StoreError::Code::FetchFailed, common::texts::libraryPartlyUnread());
}

void save(ManagedObjectContext& context, bool withParent) {
    log::coreData().log(platform::LogMessage("Save MOC, asking parent ") + withParent);
    if (!context.hasChanges()) return;
    try {
        context.save();
        if (withParent && context.parentContext()) context.parentContext()->save();
    } catch (const StoreError& error) {
        log::coreData().error("Failed to save context: " +
                              platform::quotedForLog(error.message(), platform::logQuoteLength));
    }
}

std::shared_ptr<ManagedObjectContext>
context(const QString& path, std::shared_ptr<const platform::ManagedObjectModel> model,
        bool readOnly, bool onMainThread) {
    try {
        auto store =
            platform::PersistentStore::open(path, std::move(model),
                                            readOnly ? platform::SqliteDatabase::Mode::ReadOnly
                                                     : platform::SqliteDatabase::Mode::ReadWrite);
        return ManagedObjectContext::create(
            std::move(store), onMainThread ? ManagedObjectContext::ConcurrencyType::MainQueue
                                           : ManagedObjectContext::ConcurrencyType::PrivateQueue);
    } catch (const StoreError&) {
        log::coreData().error(
            "Unable to add persistent store at " +
            platform::quotedForLog(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded),
                                   platform::logQuoteLength));
        return nullptr;
    }
}

void setUpToAutomaticallyMergeFromParent(ManagedObjectContext& viewContext, bool merges) {
    viewContext.setUndoManager(std::make_unique<platform::UndoManager>());
    log::coreData().log(platform::LogMessage("Set automaticallyMergesChangesFromParent to ") +
                        merges);
    viewContext.setAutomaticallyMergesChangesFromParent(merges);
    // Our store has no query generations: a context always reads the current state.
    log::coreData().log("Set queryGeneration to current");
}

} // namespace storagekit

#pragma once

#include "platform/log/LogText.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"
#include "platform/store/StoreError.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// The ways the application fetches, counts, inserts, deletes and saves by entity name. Each runs
// on the context's queue. A fetch or count that fails is logged under "Core Data" and throws the
// store's StoreError on: no answer stands for "none" when the read failed, so a caller that would
// insert, delete, export, back up, count for the user or answer a peer on it stops instead. The
// store has told the user of a failed read of its file once (its trouble handler), so a caller
// that only shows what it read catches the error and shows nothing, and tells nothing more.
namespace storagekit {

// The matching objects in fetch order; without sort descriptors, in key order. Throws StoreError.
QList<platform::ManagedObject*>
arrayOfObjects(platform::ManagedObjectContext& context, const QString& entityName,
               const std::optional<platform::Predicate>& predicate = std::nullopt,
               const QList<platform::SortDescriptor>& sortDescriptors = {},
               std::optional<int> fetchLimit = std::nullopt);

// The one matching object; nothing when none or several match (an ambiguous match is no match).
// Throws StoreError.
platform::ManagedObject* object(platform::ManagedObjectContext& context, const QString& entityName,
                                const std::optional<platform::Predicate>& predicate);

// Throws StoreError.
int countOfObjects(platform::ManagedObjectContext& context, const QString& entityName);

// A new object of the entity in the context; nothing is saved.
platform::ManagedObject* insertObject(platform::ManagedObjectContext& context,
                                      const QString& entityName);

// Deletes every object of the entity from the context, in key order; nothing is saved. Throws
// StoreError, having deleted nothing, when the fetch fails.
void deleteAllObjects(platform::ManagedObjectContext& context, const QString& entityName);

// Runs a read whose answer is only shown; when it throws StoreError, answers `failed` (nothing to
// show) instead: the store has told the user. Never for an answer that decides a write, an
// export, a backup, a count the user is given or an answer to a peer.
template <class Read, class Answer = std::invoke_result_t<Read>>
Answer readForDisplay(Read&& read, Answer failed = Answer()) {
    try {
        return std::forward<Read>(read)();
    } catch (const platform::StoreError&) {
        return failed;
    }
}

// Runs work that decides what to write from what it reads: a StoreError stops it where it stands,
// logged under "Core Data" as what stopped. The store has told the user. For
// work reached from widgets' own handlers (a menu, a drop), which do not unwind their state past
// an error.
void stoppedByFailedRead(const platform::LogMessage& what, const std::function<void()>& work);

// Throws the store's error when a read of the context's store file has failed or found it damaged
// since it was opened. An object that could not be read reads as absent (a relationship's member,
// a fault), so what was read may then be short: a backup or an export of it, or an insert of what
// was not found, must not go on. Told to the user by the store when it happened.
void checkNothingUnread(const platform::ManagedObjectContext& context);

// Saves the context when it has changes and, when asked, then its parent. The parent is saved
// from the caller's thread, so the caller must be on the parent's queue as well.
void save(platform::ManagedObjectContext& context, bool withParent);

// A context on its own store over the file, sharing nothing with the application's stack;
// nothing when the file cannot be opened as a store of the model.
std::shared_ptr<platform::ManagedObjectContext>
context(const QString& path, std::shared_ptr<const platform::ManagedObjectModel> model,
        bool readOnly, bool onMainThread);

// Prepares the application's view context once the store is open: a new undo manager and
// the merging of its parent's changes switched as asked.
void setUpToAutomaticallyMergeFromParent(platform::ManagedObjectContext& viewContext, bool merges);

} // namespace storagekit

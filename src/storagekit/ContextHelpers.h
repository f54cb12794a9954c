#pragma once

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The ways the application fetches, counts, inserts, deletes and saves by entity name. None
// of them fails towards its caller: a failure is logged under "Core Data" and answered with
// an empty list, nothing or silence. A read of the file that failed is never only that: the
// store tells the user of it (its trouble handler) and marks itself (PersistentStore::isDamaged,
// hasFailedToRead), so an empty answer is never taken for an empty library. Each runs on the
// context's queue.
namespace storagekit {

// The matching objects in fetch order; without sort descriptors, in key order.
QList<platform::ManagedObject*>
arrayOfObjects(platform::ManagedObjectContext& context, const QString& entityName,
               const std::optional<platform::Predicate>& predicate = std::nullopt,
               const QList<platform::SortDescriptor>& sortDescriptors = {},
               std::optional<int> fetchLimit = std::nullopt);

// The one matching object; nothing when none or several match (an ambiguous match is no match).
platform::ManagedObject* object(platform::ManagedObjectContext& context, const QString& entityName,
                                const std::optional<platform::Predicate>& predicate);

// Nothing when the count failed.
std::optional<int> countOfObjects(platform::ManagedObjectContext& context,
                                  const QString& entityName);

// A new object of the entity in the context; nothing is saved.
platform::ManagedObject* insertObject(platform::ManagedObjectContext& context,
                                      const QString& entityName);

// Deletes every object of the entity from the context, in key order; nothing is saved.
void deleteAllObjects(platform::ManagedObjectContext& context, const QString& entityName);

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

#pragma once

#include "platform/store/ManagedObjectID.h"
#include "platform/store/UndoManager.h"

#include <QDateTime>
#include <QList>

#include <functional>
#include <optional>

namespace platform {
class ManagedObjectContext;
}

// Queries several parts of the application share, and the retirement of orphaned further data.
// Each runs on the context's queue and saves nothing.
namespace app {

class Paper;
class PDF;
class Recipient;
class Supplementary;
class Tag;

// Tombstones the further data without a paper with the clock's time and deletes those whose
// tombstone is strictly older than four weeks; logs how many of each. Once part of the library
// could not be read, it changes nothing (logged): an unread paper would make its record look
// orphaned.
void purgeOrphanedSupplementaries(platform::ManagedObjectContext& context,
                                  const std::function<QDateTime()>& now);
// The further data without a paper. A failed fetch is logged and thrown (StoreError).
QList<Supplementary*> fetchOrphanedSupplementaries(platform::ManagedObjectContext& context);

// The papers that carry every one of the tags, unsorted; nothing for no tags or a failed fetch.
std::optional<QList<Paper*>> papers(platform::ManagedObjectContext& context,
                                    const QList<Tag*>& taggedWithAll);

// The PDF records whose file is (or is not) on disk, by their paper's date added, oldest first
// (records without a dated paper first).
QList<PDF*> pdfs(platform::ManagedObjectContext& context, bool fileExists);
QList<platform::ManagedObjectID> pdfObjectIDs(platform::ManagedObjectContext& context,
                                              bool fileExists);

// By label, case-sensitive; an unlabelled recipient first.
QList<Recipient*> recipientsSortedByLabel(platform::ManagedObjectContext& context);

// Runs the body with undo registration switched off when it was on; the undo manager ends in
// the state it had, also when the body throws.
template <class Body>
auto withoutUndoRegistration(platform::UndoManager& undoManager, Body&& body) {
    if (!undoManager.isUndoRegistrationEnabled()) return body();
    undoManager.disableUndoRegistration();
    struct Restore {
        platform::UndoManager& manager;
        ~Restore() { manager.enableUndoRegistration(); }
    } restore{undoManager};
    return body();
}

} // namespace app

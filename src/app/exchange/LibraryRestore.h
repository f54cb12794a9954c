#pragma once

#include "app/exchange/LibraryBackup.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace platform {
class ManagedObjectContext;
}

namespace app {

struct RestoreResult {
    qint64 added = 0;       // papers inserted
    qint64 skipped = 0;     // papers the saved library already holds
    qint64 missingPDFs = 0; // PDF records inserted whose file is not in the PDFs folder
    bool operator==(const RestoreResult&) const = default;
};

// Told how many of the backup's records are done, between parts of the work, with the context
// free of the restore's lock; told done == total once every record is done, and again every
// 50 ms while the rows written ahead are still being written, before the save. It may throw to
// end the restore, which then takes back what it made as for a failure.
using RestoreProgress = std::function<void(qint64 done, qint64 total)>;

// Adds the papers of a backup document to the library of the context and saves once. It only
// adds: what the library holds is never changed, and no PDF file is copied.
//
// - The saved library is read first; a store that cannot be read throws StoreError with the
//   context untouched. The document is decoded as readLibraryBackup does, and each part of its
//   records is inserted as soon as it is decoded, while the later ones are decoded on other
//   threads. A document that is not a backup throws ExchangeError, and a fault found after the
//   first inserts takes them back (below), so a faulty document still leaves nothing behind.
//   The rows of the papers made go into the save's transaction while later ones are inserted
//   (ManagedObjectContext::writeAhead), and are taken back with them.
// - A record is skipped when the saved library (pending changes excluded) holds one of its PDF
//   uuids, else its DOI (exact, when not empty), else its title with its authors (exact, both
//   not empty). The saved values are gathered once into hash sets, so each record costs three
//   lookups; records inserted by this restore are not saved and so never match.
// - Tags are found by exact label among the context's tags, unsaved ones included, and only
//   when exactly one carries the label; otherwise one tag is made for the label and used by
//   every later record that names it.
// - A PDF record without uuid is left out; one whose file is absent is made and counted.
// - Any failure after the first insert (a fault of the document, the save) discards the papers,
//   supplementary data, PDF records and tags the restore made, so that nothing of it stays
//   pending for a later save; other pending changes (a background import's push) stay. The
//   undo history goes with them (ManagedObjectContext::discardInserted), and so do the keys
//   they were given, so the store's next keys are as before.
// - With an undo manager, the restore is one undo step that deletes the papers and tags it
//   made (their supplementary data and PDF records with them); its writes are not recorded
//   one by one.
// - The log takes a bounded number of lines whatever the backup's size: the first few skipped
//   papers and absent PDF files by name, then counts.
//
// `stopAsked` is asked from another thread every 20 ms while the restore saves: once it answers
// true the save is ended (PersistentStore::interrupt) and taken back with the rest, and the
// store's error thrown, so a quit need not wait for the save's end.
RestoreResult restoreLibraryBackup(platform::ManagedObjectContext& context, const QByteArray& data,
                                   const RestoreProgress& progress = {},
                                   const std::function<bool()>& stopAsked = {});

} // namespace app

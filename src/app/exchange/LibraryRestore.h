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

// Adds the papers of a backup document to the library of the context and saves once. It only
// adds: what the library holds is never changed, and no PDF file is copied.
//
// - The whole document is decoded (readLibraryBackup) and the saved library read before the
//   first insert; a document that is not a backup throws ExchangeError and a store that cannot
//   be read throws StoreError, both with the context untouched.
// - A record is skipped when the saved library (pending changes excluded) holds one of its PDF
//   uuids, else its DOI (exact, when not empty), else its title with its authors (exact, both
//   not empty). The saved values are gathered once into hash sets, so each record costs three
//   lookups; records inserted by this restore are not saved and so never match.
// - Tags are found by exact label among the context's tags, unsaved ones included, and only
//   when exactly one carries the label; otherwise one tag is made for the label and used by
//   every later record that names it.
// - A PDF record without uuid is left out; one whose file is absent is made and counted.
// - Any failure after the first insert (the save included) discards the papers, supplementary
//   data, PDF records and tags the restore made, so that nothing of it stays pending for a
//   later save; other pending changes (a background import's push) stay.
// - The log takes a bounded number of lines whatever the backup's size: the first few skipped
//   papers and absent PDF files by name, then counts.
RestoreResult restoreLibraryBackup(platform::ManagedObjectContext& context, const QByteArray& data);

// Told how many of the backup's records are done, between parts of the work, with the context
// free of the restore's lock; told done == total right before the save.
using RestoreProgress = std::function<void(qint64 done, qint64 total)>;

// The same for a document already decoded (readLibraryBackup), telling its progress.
RestoreResult restoreLibraryBackup(platform::ManagedObjectContext& context, LibraryBackup backup,
                                   const RestoreProgress& progress);

} // namespace app

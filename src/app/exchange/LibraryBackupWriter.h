#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class QIODevice;

namespace platform {
class ManagedObjectContext;
}

namespace app {

class Paper;
struct PaperBackup;

// The record of a paper: its attributes, the labels of its labelled tags, its further data when
// it has any and every PDF record, in the relationships' key order.
PaperBackup paperBackup(const Paper& paper);

// Every paper of the context, unsaved changes included, in key order. Throws StoreError when the
// store refuses the read, so that a failure never passes for an empty library.
QList<Paper*> papersToBackUp(platform::ManagedObjectContext& context);

// Streams the backup document of the papers into the device, paper by paper: version 1, the
// date `now` and one record each, telling `written` the count after each. Reads the papers only.
// Throws ExchangeError when the device refuses bytes.
void writeLibraryBackup(const QList<Paper*>& papers, QIODevice& device, const QDateTime& now,
                        const std::function<void(qint64 written)>& written = {});

// The backup of every paper of the context into the file, replacing it atomically; answers the
// number of papers written, telling `written` the count and the total as it goes (first with
// none written). A failed read (StoreError) or write (ExchangeError) throws and leaves the file
// as it was: a fetch that failed, and a store that failed a read or found its file damaged at any
// time (a record that could not be read reads as absent, so the backup would leave it out).
qint64 writeLibraryBackup(platform::ManagedObjectContext& context, const QString& path,
                          const QDateTime& now,
                          const std::function<void(qint64 written, qint64 total)>& written = {});

} // namespace app

#pragma once

#include <QList>
#include <QUrl>

namespace platform {
class ManagedObjectContext;
}

namespace app {

class Paper;
class PDF;
class Supplementary;

// What a scan of the library found. The objects belong to the scanned context and are used
// only on its queue.
struct LibraryIntegrityResult {
    QList<Supplementary*> orphanedSupplementaries;
    // Orphans carrying a tombstone, and those whose tombstone is older than four weeks.
    QList<Supplementary*> purgeableSupplementaries;
    QList<Supplementary*> expiredSupplementaries;
    QList<PDF*> orphanedPDFs;
    QList<QUrl> orphanedPDFFiles;
    QList<Paper*> papersMissingSupplementary;
};

// Reads only: inserts, changes, saves and touches nothing. Every failure gives an empty list.
// `pdfsFolder` is the folder that holds the sharded PDF files.
LibraryIntegrityResult checkLibraryIntegrity(platform::ManagedObjectContext& context,
                                             const QUrl& pdfsFolder);

// The regular, visible files below the PDFs folder whose name without its last extension is
// the upper-case identifier of no PDF record. None when the PDF records cannot be fetched, so
// that a failed fetch never makes the whole library look orphaned.
QList<QUrl> orphanedPDFFiles(platform::ManagedObjectContext& context, const QUrl& pdfsFolder);

} // namespace app

#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
class ManagedObjectContext;
}

// Copies of the PDF files of a list of records, or their text, written into a folder the user
// chose. Each file is named after its paper's title and never replaces a file already there.
// Both exports read the records through a new child of the given context on its own queue and
// return at once; nothing in the library changes. When the library's store has failed a read or
// found its file damaged, a record may have been left out: an export that finds it so at its
// start writes nothing, one that finds it so at its end has written what it could read, and both
// show it through presentFailure with the export's title for the name.
namespace app {

class PDF;

// A copy that failed: its export name and the reason.
struct FailedCopy {
    QString name;
    QString reason;
};

struct PDFExportHooks {
    // Shows a failure of the whole export: its title for the name, and the reason. Queued to the
    // main thread and never awaited; the "Failed PDF Export" alert when not given.
    std::function<void(const QString& name, const QString& reason)> presentFailure = {};
    // Called on the export's queue once every record has been handled.
    std::function<void()> completion = {};
    // Shows the copies that failed, all at once when the export has handled every record. Queued
    // to the main thread and never awaited. One "Failed PDF Export" alert when not given: it
    // names the first 20 and then how many more, and holds up neither the window nor the work.
    std::function<void(const QList<FailedCopy>& failures)> presentFailures = {};
};

// The files themselves. A copy that fails leaves nothing behind and is logged; the export goes
// on with the next record, and the failures are shown together at the end.
void exportPDFs(platform::ManagedObjectContext& context, const QList<PDF*>& records,
                const QString& folder, PDFExportHooks hooks = {});
// Each file's text as UTF-16 (little-endian, with a byte-order mark): diacritics folded, words
// split at a line-end hyphen joined again and the other line breaks made spaces. A file that
// is no PDF, or has no text, gives no file; a failed write is only logged. The records whose
// file is missing are named together in one "PDF Files Not Found" alert as above.
void exportPDFText(platform::ManagedObjectContext& context, const QList<PDF*>& records,
                   const QString& folder, PDFExportHooks hooks = {});

// The name a record's file gets before the folder makes it unique: the title cut to 36
// characters at a word boundary with "/" as "-", or "Untitled".
QString exportName(const std::optional<QString>& title);
// The text as the text export writes it.
QString cleanedPDFText(const QString& text);

} // namespace app

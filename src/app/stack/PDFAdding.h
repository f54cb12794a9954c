#pragma once

#include "platform/log/LogBatch.h"

#include <QByteArray>
#include <QString>

namespace platform {
class ManagedObjectContext;
}

// Giving a paper a new PDF: a new record whose file is stored under the PDFs folder. Nothing is
// saved. A record is never left behind without its file: when storing the file fails, the new
// record is deleted again.
namespace app {

class Paper;
class PDF;

// Copies the file at the path; throws FileError (the folder or the copy failed).
PDF* addPDF(platform::ManagedObjectContext& context, Paper* paper, const QString& sourcePath);
// Writes the bytes atomically; a failure is logged and answers nothing.
PDF* addPDF(platform::ManagedObjectContext& context, Paper* paper, const QByteArray& data);

// In the paper's own context, unrecorded for undo on the main thread. With moveToTrash the
// source goes to the Trash, but only once it is stored. The copy throws FileError.
void addPDF(Paper& paper, const QString& sourcePath, bool moveToTrash);
PDF* addPDF(Paper& paper, const QByteArray& data);

// The lines of one command that adds files to papers (an import, a drop of files): the first few
// of each kind are named, the rest counted, so a thousand files log a few dozen lines. A file
// takes up to four kinds of line here and more in its command, so fewer are named than elsewhere.
struct AddedFilesLog {
    static constexpr qint64 named = 5;

    AddedFilesLog();
    platform::LogBatch added;      // "Add PDF: <size> bytes"
    platform::LogBatch trashed;    // "Move to trash <path>"
    platform::LogBatch moved;      // "Move <path> to <place in the Trash>"
    platform::LogBatch unimported; // "Unable to import PDF at URL: <path> (<reason>) for <paper>"
};

// Reads the file, then adds its bytes; what it adds and what fails goes to the command's log.
void addPDFContentsOf(Paper& paper, const QString& sourcePath, bool moveToTrash,
                      AddedFilesLog& log);

} // namespace app

#pragma once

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
// Reads the file, then adds its bytes; failures are logged.
void addPDFContentsOf(Paper& paper, const QString& sourcePath, bool moveToTrash);

} // namespace app

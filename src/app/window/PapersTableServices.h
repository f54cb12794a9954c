#pragma once

#include <QList>
#include <QUrl>

#include <functional>

class QMessageBox;

namespace platform {
class ManagedObjectContext;
}

namespace app {

class Paper;

// What the papers table asks of the import queue, the duplicate search, the importers and the
// gene links. They live in folders this one may not reach, so the application hands them in;
// an unset one does nothing.
struct PapersTableServices {
    std::function<void(const QList<Paper*>& papers, bool ignoreHeadOnly)> enqueue;
    std::function<void(const QList<Paper*>& papers)> dequeue;
    std::function<void(const Paper& paper, platform::ManagedObjectContext& context)>
        detectDuplicates;
    std::function<void(const QList<Paper*>& removed, platform::ManagedObjectContext& context)>
        cleanUpDuplicates;
    // Dropped HTML files, each a new paper unless the library holds it.
    std::function<void(const QList<QUrl>& files)> addReferences;
    std::function<void(const QList<QUrl>& files, bool moveToTrash, bool parse)> importPDFs;
    std::function<void(Paper& paper)> appendGenesToNotes;
};

} // namespace app

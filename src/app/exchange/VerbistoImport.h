#pragma once

#include <QString>

#include <functional>

namespace platform {
class ManagedObjectContext;
}

namespace app {

struct VerbistoImportHooks {
    // The folder that holds "Verbisto.momd"; the application's resources when empty.
    QString modelFolder;
    // After each save that moved new papers into the view context, with the number of
    // articles handled so far; on the import's queue.
    std::function<void(int articlesHandled)> saved;
    // Once the import has ended, whichever way: on the import's queue, or at once when the
    // model is missing.
    std::function<void()> completion;
};

// Copies every titled article of Verbisto's library in the folder (its "Database" and its
// "Indexed Articles") into the library as a new paper with its tags, keywords and PDF. The
// version-4 format lacks notes and the read mark. The store is read from a private copy and
// never changed; nothing already in the library is looked at, so a second import adds every
// paper again. Runs on a new child of the view context and returns at once; progress goes out
// as "Update_Progress" (opening with the article count, every tenth article, and a closing 0/0)
// and the papers reach the view context at every 200th article and at the end.
void importVerbistoLibrary(platform::ManagedObjectContext& viewContext, const QString& folder,
                           bool version4, VerbistoImportHooks hooks = {});

} // namespace app

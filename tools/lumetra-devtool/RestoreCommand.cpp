#include "Command.h"
#include "OpenLibrary.h"

#include "app/exchange/ExchangeError.h"
#include "app/exchange/LibraryRestore.h"

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"

#include <QFile>
#include <QTextStream>

namespace {

// Adds the papers of a backup to a library file (made when missing), as the Restore command
// does, and prints the three counts or the reason the file was refused.
int run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.size() != 2) {
        err << "usage: lumetra-devtool restore LIBRARY.sqlite FILE.json\n";
        return 2;
    }
    QFile file(arguments[1]);
    if (!file.open(QIODevice::ReadOnly)) {
        err << arguments[1] << ": " << file.errorString() << "\n";
        return 1;
    }
    const auto context = devtool::openLibraryForWriting(arguments[0], err);
    if (!context) return 1;
    try {
        const app::RestoreResult result = app::restoreLibraryBackup(*context, file.readAll());
        // Closed before the counts: a file written over while the restore's log was copied into
        // it is told, and holds none of them.
        context->persistentStore().close();
        if (context->persistentStore().isReplaced()) return 1;
        out << result.added << " added, " << result.skipped << " skipped, " << result.missingPDFs
            << " PDFs missing\n";
        return 0;
    } catch (const platform::StoreError& error) {
        err << arguments[0] << ": " << error.message() << "\n";
    } catch (const app::ExchangeError& error) {
        err << arguments[1] << ": " << error.message() << "\n";
    }
    return 1;
}

const devtool::Registration registration{
    "restore", "add the papers of a JSON backup to a library file (LIBRARY.sqlite FILE.json)", run};

} // namespace

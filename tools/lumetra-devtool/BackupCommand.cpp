/*
 * Exports a library file to a JSON backup and prints how many papers were written. The library is
 * opened read-only, so the export leaves it as it was, and the writer gets the current UTC time
 * along with the target path.
 */
#include "Command.h"

#include "app/exchange/ExchangeError.h"
#include "app/exchange/LibraryBackupWriter.h"
#include "app/model/LibraryModel.h"

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Writes the backup of a library file, as the Backup command does, and prints the count.
int run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.size() != 2) {
        err << "usage: lumetra-devtool backup LIBRARY.sqlite OUT.json\n";
        return 2;
    }
    try {
        auto context = platform::ManagedObjectContext::create(platform::PersistentStore::open(
            arguments[0], app::libraryModel(), platform::SqliteDatabase::Mode::ReadOnly));
        const qint64 count =
            app::writeLibraryBackup(*context, arguments[1], QDateTime::currentDateTimeUtc());
        out << count << " papers exported to " << QFileInfo(arguments[1]).fileName() << "\n";
        return 0;
    } catch (const platform::StoreError& error) {
        // The exception type decides which path is named: a store error is put down to the
        // library, an exchange error to the output file. Both then fall through to exit code 1.
        err << arguments[0] << ": " << error.message() << "\n";
    } catch (const app::ExchangeError& error) {
        err << arguments[1] << ": " << error.message() << "\n";
    }
    return 1;
}

const devtool::Registration registration{
    "backup", "write the JSON backup of a library file (LIBRARY.sqlite OUT.json)", run};

} // namespace

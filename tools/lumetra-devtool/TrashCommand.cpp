/*
 * Handles the given paths one by one, reporting moves on standard output and failures on standard
 * error. One failure doesn't stop the rest, but it makes the final status 1.
 */
#include "Command.h"

#include "basekit/FileError.h"
#include "basekit/FileSystem.h"

#include <QFileInfo>
#include <QTextStream>

namespace {

// Moves each given item to the user's Trash and prints where it went.
int run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.isEmpty()) {
        err << "usage: lumetra-devtool trash PATH...\n";
        return 2;
    }
    int status = 0;
    for (const QString& path : arguments) {
        try {
            // The path is made absolute first, because a file URL doesn't carry the working
            // directory.
            const auto moved =
                basekit::moveItemToTrash(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
            // An empty result means there was nothing to move; it is reported but leaves the
            // status at 0.
            if (moved)
                out << path << " -> " << moved->toLocalFile() << '\n';
            else
                out << path << ": no such item, nothing moved\n";
        } catch (const basekit::FileError& error) {
            err << path << ": " << error.localizedDescription() << '\n';
            status = 1;
        }
    }
    return status;
}

const devtool::Registration registration{"trash",
                                         "move files to the Trash and print where they went", run};

} // namespace

/*
 * Registers a command that runs its single argument through scrubkit::sanitisedAuthors and prints
 * the result; any other argument count prints the usage and returns 2.
 */
#include "Command.h"

#include "scrubkit/AuthorList.h"

#include <QTextStream>

namespace {

int run(const QStringList& arguments) {
    if (arguments.size() != 1) {
        QTextStream(stderr) << "usage: lumetra-devtool scrub-authors 'AUTHOR LIST'\n";
        return 2;
    }
    QTextStream(stdout) << scrubkit::sanitisedAuthors(arguments.first()) << '\n';
    return 0;
}

devtool::Registration registration{"scrub-authors", "clean an author list given as one argument",
                                   run};

} // namespace

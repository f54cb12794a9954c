/*
 * Opens the library named by the first argument, fetches its papers and writes the second
 * argument's expansion for each, one after another. Wrong argument counts return 2 and a file that
 * can't be opened returns 1, both before anything is printed on standard output.
 */
#include "Command.h"

#include "app/model/LibraryModel.h"
#include "app/model/Paper.h"
#include "app/text/TemplateExpander.h"

#include "storagekit/ContextHelpers.h"

#include <QTextStream>

namespace {

// Prints the template's expansion for each paper of a library file, opened read-only.
int run(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.size() != 2) {
        err << "usage: lumetra-devtool template FILE.sqlite \"{{TITLE}} ({{YEAR}})\"\n";
        return 2;
    }
    const auto context = storagekit::context(arguments[0], app::libraryModel(), true, true);
    if (!context) {
        err << arguments[0] << ": not a library file\n";
        return 1;
    }
    // The fetch is by Paper's entity name, which is what the unchecked static_cast below relies
    // on.
    for (platform::ManagedObject* object :
         storagekit::arrayOfObjects(*context, app::Paper::entityName()))
        out << app::expandTemplate(*static_cast<app::Paper*>(object), arguments[1], false, {})
            << '\n';
    return 0;
}

const devtool::Registration registration{
    "template", "print a template's expansion for each paper of a library file", run};

} // namespace

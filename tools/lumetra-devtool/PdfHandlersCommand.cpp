#include "Command.h"

#include "hostkit/PDFHandlers.h"

#include <QTextStream>

namespace {

// Lists the desktop's PDF applications as the settings offer them, or those of the desktop
// entries in the given folders.
int run(const QStringList& arguments) {
    QTextStream out(stdout);
    const auto workspace =
        arguments.isEmpty()
            ? deskkit::Workspace::shared()
            : deskkit::Workspace(std::make_shared<deskkit::DesktopEntryDirectory>(arguments),
                                 [](const QUrl&) { return false; });
    const hostkit::PDFHandlers handlers(workspace);
    for (const QString& name : handlers.arrayOfNames())
        out << name << '\t' << handlers.identifier(name).value_or(QString()) << '\n';
    return 0;
}

const devtool::Registration registration{
    "pdf-handlers", "list the PDF applications by name and desktop-file ID [FOLDER...]", run};

} // namespace

#include "app/shell/DesktopOpener.h"

#include "deskkit/Workspace.h"
#include "hostkit/PDFHandlers.h"

namespace app {

DesktopOpener::DesktopOpener()
    : DesktopOpener(deskkit::Workspace::shared(), hostkit::PDFHandlers::shared(),
                    // Through GIO, which knows when the desktop has no browser (and says so), where
                    // a started xdg-open would pass for success.
                    [](const QUrl& url) { return deskkit::Workspace::shared().open(url); }) {}

DesktopOpener::DesktopOpener(const deskkit::Workspace& workspace,
                             const hostkit::PDFHandlers& handlers, WebPageOpener webPages)
    : workspace_(workspace)
    , handlers_(handlers)
    , webPages_(std::move(webPages)) {}

bool DesktopOpener::openWebPage(const QUrl& url) {
    return webPages_(url);
}

bool DesktopOpener::openFile(const QUrl& file, const QString& shownName) {
    return workspace_.openFile(file, shownName);
}

void DesktopOpener::openFile(const QUrl& file, const QString& identifier,
                             const QString& shownName) {
    workspace_.open(file, identifier, shownName);
}

std::optional<QString> DesktopOpener::pdfHandler(const QString& name) const {
    return handlers_.identifier(name);
}

} // namespace app

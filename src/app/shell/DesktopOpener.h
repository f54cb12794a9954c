#pragma once

#include "app/shell/Opener.h"

#include <functional>

namespace deskkit {
class Workspace;
}
namespace hostkit {
class PDFHandlers;
}

namespace app {

// Files through the desktop entries of the workspace (started directly with the file as an
// argument, never through a shell), web pages through the web-page function (the desktop's
// browser unless told otherwise).
class DesktopOpener : public Opener {
public:
    using WebPageOpener = std::function<bool(const QUrl&)>;

    // The installed applications and the user's browser.
    DesktopOpener();
    DesktopOpener(const deskkit::Workspace& workspace, const hostkit::PDFHandlers& handlers,
                  WebPageOpener webPages);

    bool openWebPage(const QUrl& url) override;
    bool openFile(const QUrl& file, const QString& shownName) override;
    void openFile(const QUrl& file, const QString& identifier, const QString& shownName) override;
    std::optional<QString> pdfHandler(const QString& name) const override;

private:
    const deskkit::Workspace& workspace_;
    const hostkit::PDFHandlers& handlers_;
    WebPageOpener webPages_;
};

} // namespace app

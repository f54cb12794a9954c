#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace app {

// How the application hands web pages and files to the desktop. The program uses
// DesktopOpener; tests put a recorder in its place.
class Opener {
public:
    virtual ~Opener() = default;

    // A web page in the user's browser.
    virtual bool openWebPage(const QUrl& url) = 0;
    // A local file in the desktop's default application for its type. A failure told to the
    // user names the file by the shown name (a paper's title), or by its file name without one.
    virtual bool openFile(const QUrl& file, const QString& shownName) = 0;
    // A local file in the application of the desktop entry, given the file as its argument. The
    // start is not waited for; a missing application is logged and told, as above.
    virtual void openFile(const QUrl& file, const QString& identifier,
                          const QString& shownName) = 0;
    // The desktop entry of the installed PDF application of exactly that name.
    virtual std::optional<QString> pdfHandler(const QString& name) const = 0;
};

} // namespace app

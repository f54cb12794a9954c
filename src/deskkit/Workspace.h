#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace deskkit {

// The applications of the desktop, known by their desktop-file IDs ("org.gnome.Evince.desktop").
class ApplicationDirectory {
public:
    virtual ~ApplicationDirectory() = default;
    // The applications that open a MIME type, in the desktop's order of preference.
    virtual QStringList identifiersFor(const QString& mimeType) const = 0;
    // The desktop's default application for a MIME type; nothing when none is set.
    virtual std::optional<QString> defaultIdentifierFor(const QString& mimeType) const = 0;
    // The application's name as its desktop entry gives it; nothing when it is unknown.
    virtual std::optional<QString> name(const QString& identifier) const = 0;
    // Starts the application with the files or URLs as its arguments; false when it cannot.
    virtual bool launch(const QString& identifier, const QList<QUrl>& urls) const = 0;
};

// Desktop entries read through GIO: the installed ones, or only those in the given folders
// (each file's name is its identifier). Applications are started directly, never by a shell.
class DesktopEntryDirectory : public ApplicationDirectory {
public:
    DesktopEntryDirectory() = default;
    explicit DesktopEntryDirectory(QStringList folders);

    QStringList identifiersFor(const QString& mimeType) const override;
    // Among the given folders' entries, the first that handles the type.
    std::optional<QString> defaultIdentifierFor(const QString& mimeType) const override;
    std::optional<QString> name(const QString& identifier) const override;
    bool launch(const QString& identifier, const QList<QUrl>& urls) const override;

private:
    std::optional<QString> entryPath(const QString& identifier) const;

    QStringList folders_;
};

// Opens URLs and files with the desktop's applications.
class Workspace {
public:
    using UrlOpener = std::function<bool(const QUrl&)>;
    // An opener that tells the user of a failure names a file by the shown name when it has one.
    using NamedUrlOpener = std::function<bool(const QUrl&, const QString& shownName)>;

    // The installed applications, and the desktop's default handler for plain opening; files
    // are shown through the session's file manager service.
    static Workspace& shared();
    // Without a file revealer, showing a file opens its folder.
    Workspace(std::shared_ptr<const ApplicationDirectory> applications, UrlOpener opener,
              UrlOpener fileRevealer = {});
    Workspace(std::shared_ptr<const ApplicationDirectory> applications, NamedUrlOpener opener,
              UrlOpener fileRevealer = {});

    const ApplicationDirectory& applications() const { return *applications_; }

    // Opens the URL with its default application.
    bool open(const QUrl& url) const;
    // The same for a local file that a failure names by the shown name (a paper's title, say)
    // in place of its file name.
    bool openFile(const QUrl& file, const QString& shownName) const;
    // Opens the URL with one application; logs and tells the user when there is no such
    // application or it cannot be started, naming a file by the shown name when there is one.
    void open(const QUrl& url, const QString& identifier, const QString& shownName = {}) const;
    // The applications for a MIME type; logs when there are none.
    QStringList identifiersFor(const QString& mimeType) const;
    // Shows the web search for the text in the browser.
    void searchInGoogle(const QString& text) const;
    // Shows the local file selected in the file manager, whether or not it exists; where the
    // desktop offers no file manager service, opens the file's folder.
    bool showInFileManager(const QUrl& file) const;

private:
    std::shared_ptr<const ApplicationDirectory> applications_;
    NamedUrlOpener opener_;
    UrlOpener fileRevealer_;
};

// Tells the user, once however often it fails in a row, that the desktop could not open the URL:
// a web page (no browser), a mail link (no e-mail program) or a file (no application for it),
// named by the shown name when there is one, else by its file name.
void reportOpenFailure(const QUrl& url, const QString& shownName = {});

// The value of a search query item: each byte that is not a plain letter, digit or "-._~"
// percent-encoded once, spaces written as "+".
QByteArray encodedSearchText(const QString& text);
// https://<host>/search?q=<value>, the value encoded once.
QUrl searchUrl(const QString& host, const QString& value);
// The web search engine's page for the text.
QUrl googleSearchUrl(const QString& text);

} // namespace deskkit

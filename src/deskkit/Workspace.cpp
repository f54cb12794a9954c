/*
 * Looks up desktop entries through GIO and opens URLs and files with them, telling the user when
 * that fails. DesktopEntryDirectory answers from the installed applications when its folder list
 * is empty, and otherwise reads the entry files in those folders anew on each call. Workspace
 * holds such a directory and two callables, one for opening and one for revealing files, so each
 * can be replaced separately. Failures end in reportOpenFailure, either from the shared
 * workspace's opener or from opening with a chosen application. The search functions at the end
 * build the URL that goes through the same opener.
 */
#include "deskkit/Workspace.h"

#include "basekit/Loggers.h"
#include "common/DesktopTexts.h"
#include "deskkit/Alerts.h"

#include <QDir>
#include <QFileInfo>

// GLib names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

namespace deskkit {

namespace {

// Gives back the one reference the pointer holds; GLib destroys the object only when the last
// reference is gone. Wrap only pointers whose reference the caller owns.
template <typename T> struct GObjectDeleter {
    void operator()(T* object) const {
        if (object) g_object_unref(object);
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

QString fromUtf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

GObjectPtr<GDesktopAppInfo> loadEntry(const QString& path) {
    return GObjectPtr<GDesktopAppInfo>(
        g_desktop_app_info_new_from_filename(path.toUtf8().constData()));
}

bool supports(GDesktopAppInfo* info, const QString& mimeType) {
    // The array belongs to the entry, ends with a null pointer and may itself be null, which the
    // loop treats as no types. Types are compared as exact strings, so a related or parent type
    // does not match.
    const char* const* types = g_app_info_get_supported_types(G_APP_INFO(info));
    for (; types && *types; ++types)
        if (mimeType == QLatin1String(*types)) return true;
    return false;
}

bool openWithDefault(const QUrl& url) {
    GError* error = nullptr;
    const bool opened =
        g_app_info_launch_default_for_uri(url.toEncoded().constData(), nullptr, &error);
    // GLib allocates the error on failure and leaves it to the caller, so it is freed once the
    // message has been logged.
    if (error) {
        basekit::log::filing().error(
            "Unable to open " + platform::quotedForLog(url.toString(), platform::logQuoteLength) +
            ": " + platform::quotedForLog(fromUtf8(error->message), platform::logQuoteLength));
        g_error_free(error);
    }
    return opened;
}

// org.freedesktop.FileManager1.ShowItems on the session bus: the file manager opens the folder
// with the file selected. False when no file manager answers.
bool showItemsOverDBus(const QUrl& file) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error) g_error_free(error);
        return false;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", file.toEncoded().constData());
    // The "as" part of the format consumes the builder, and the call takes over the floating
    // argument tuple, so neither is released here. The call blocks the calling thread for at most
    // 5000 milliseconds; a timeout gives a null reply like any other failure.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (reply) g_variant_unref(reply);
    if (error) g_error_free(error);
    // The reply's reference is already gone here; the pointer is only compared with null, never
    // followed.
    return reply != nullptr;
}

} // namespace

DesktopEntryDirectory::DesktopEntryDirectory(QStringList folders)
    : folders_(std::move(folders)) {}

// Folders are searched in the order given, so a file in an earlier folder hides one of the same
// name in a later folder.
std::optional<QString> DesktopEntryDirectory::entryPath(const QString& identifier) const {
    for (const QString& folder : folders_) {
        const QString path = QDir(folder).filePath(identifier);
        if (QFileInfo(path).isFile()) return path;
    }
    return std::nullopt;
}

QStringList DesktopEntryDirectory::identifiersFor(const QString& mimeType) const {
    QStringList identifiers;
    // No folders means the installed applications, not an empty directory; the same test decides
    // in the other methods.
    if (folders_.isEmpty()) {
        GList* all = g_app_info_get_all_for_type(mimeType.toUtf8().constData());
        for (GList* item = all; item; item = item->next)
            if (const char* id = g_app_info_get_id(G_APP_INFO(item->data)))
                identifiers << QString::fromUtf8(id);
        // The caller owns both the list and a reference to each element, so the IDs are copied
        // into QStrings before everything is released.
        g_list_free_full(all, g_object_unref);
        return identifiers;
    }
    for (const QString& folder : folders_) {
        const QDir dir(folder);
        // Sorting by name makes the result the same on every run: folder by folder, then
        // alphabetically. defaultIdentifierFor relies on this by taking the first.
        for (const QString& file :
             dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            const auto entry = loadEntry(dir.filePath(file));
            if (entry && !g_desktop_app_info_get_is_hidden(entry.get()) &&
                supports(entry.get(), mimeType))
                identifiers << file;
        }
    }
    return identifiers;
}

std::optional<QString> DesktopEntryDirectory::defaultIdentifierFor(const QString& mimeType) const {
    if (!folders_.isEmpty()) {
        const QStringList all = identifiersFor(mimeType);
        return all.isEmpty() ? std::nullopt : std::optional<QString>(all.first());
    }
    // FALSE means the handler need not support URIs, so applications that take only file paths
    // count too.
    GObjectPtr<GAppInfo> info(
        g_app_info_get_default_for_type(mimeType.toUtf8().constData(), FALSE));
    if (!info || !g_app_info_get_id(info.get())) return std::nullopt;
    return QString::fromUtf8(g_app_info_get_id(info.get()));
}

std::optional<QString> DesktopEntryDirectory::name(const QString& identifier) const {
    GObjectPtr<GDesktopAppInfo> entry;
    if (folders_.isEmpty()) {
        entry.reset(g_desktop_app_info_new(identifier.toUtf8().constData()));
    } else if (const auto path = entryPath(identifier)) {
        entry = loadEntry(*path);
    }
    // GIO calls an entry without a name "Unnamed"; such an entry has no name to offer.
    if (!entry || !g_desktop_app_info_has_key(entry.get(), "Name")) return std::nullopt;
    const QString name = fromUtf8(g_app_info_get_name(G_APP_INFO(entry.get())));
    if (name.isEmpty()) return std::nullopt;
    return name;
}

bool DesktopEntryDirectory::launch(const QString& identifier, const QList<QUrl>& urls) const {
    GObjectPtr<GDesktopAppInfo> entry;
    if (folders_.isEmpty()) {
        entry.reset(g_desktop_app_info_new(identifier.toUtf8().constData()));
    } else if (const auto path = entryPath(identifier)) {
        entry = loadEntry(*path);
    }
    if (!entry) return false;
    // Local files become GFiles from their encoded path, other URLs from their URI. The list owns
    // a reference to each GFile and is released after the launch, whether or not it worked.
    GList* files = nullptr;
    for (const QUrl& url : urls) {
        GFile* file = url.isLocalFile()
                          ? g_file_new_for_path(QFile::encodeName(url.toLocalFile()).constData())
                          : g_file_new_for_uri(url.toEncoded().constData());
        files = g_list_append(files, file);
    }
    GError* error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(entry.get()), files, nullptr, &error);
    g_list_free_full(files, g_object_unref);
    if (error) {
        basekit::log::filing().error(
            "Unable to launch " + platform::quotedForLog(identifier, platform::logQuoteLength) +
            ": " + platform::quotedForLog(fromUtf8(error->message), platform::logQuoteLength));
        g_error_free(error);
    }
    return launched;
}

Workspace& Workspace::shared() {
    // Built on the first call and kept for the rest of the program. Its opener reports a failure
    // to the user itself, so a caller that gets false from open should not show a second alert.
    static Workspace workspace(std::make_shared<DesktopEntryDirectory>(),
                               NamedUrlOpener([](const QUrl& url, const QString& shownName) {
                                   if (openWithDefault(url)) return true;
                                   reportOpenFailure(url, shownName);
                                   return false;
                               }),
                               showItemsOverDBus);
    return workspace;
}

Workspace::Workspace(std::shared_ptr<const ApplicationDirectory> applications, UrlOpener opener,
                     UrlOpener fileRevealer)
    : Workspace(std::move(applications),
                NamedUrlOpener([opener = std::move(opener)](const QUrl& url, const QString&) {
                    return opener(url);
                }),
                std::move(fileRevealer)) {}

Workspace::Workspace(std::shared_ptr<const ApplicationDirectory> applications,
                     NamedUrlOpener opener, UrlOpener fileRevealer)
    : applications_(std::move(applications))
    , opener_(std::move(opener))
    , fileRevealer_(std::move(fileRevealer)) {}

bool Workspace::open(const QUrl& url) const {
    return opener_(url, QString());
}

bool Workspace::openFile(const QUrl& file, const QString& shownName) const {
    return opener_(file, shownName);
}

void Workspace::open(const QUrl& url, const QString& identifier, const QString& shownName) const {
    // The name lookup doubles as the test that the application exists, so an entry without a name
    // is refused here before any launch is tried.
    if (!applications_->name(identifier)) {
        basekit::log::filing().error("Unable to find app for bundle " +
                                     platform::quotedForLog(identifier, platform::logQuoteLength));
        reportOpenFailure(url, shownName);
        return;
    }
    if (!applications_->launch(identifier, {url})) reportOpenFailure(url, shownName);
}

QStringList Workspace::identifiersFor(const QString& mimeType) const {
    const QStringList identifiers = applications_->identifiersFor(mimeType);
    if (identifiers.isEmpty())
        basekit::log::filing().error("Failed to fetch bundle IDs for specified filetype: " +
                                     platform::quotedForLog(mimeType, platform::logQuoteLength));
    return identifiers;
}

void Workspace::searchInGoogle(const QString& text) const {
    open(googleSearchUrl(text));
}

bool Workspace::showInFileManager(const QUrl& file) const {
    // An empty std::function throws when called, so it is tested first. If revealing fails, the
    // parent folder is opened instead: /home/u/a.pdf leads to /home/u.
    if (fileRevealer_ && fileRevealer_(file)) return true;
    return open(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
}

// Mail links are tested first, then local files; every other scheme gets the web page message.
// That message names the host, or the first 100 characters of the URL when there is no host.
void reportOpenFailure(const QUrl& url, const QString& shownName) {
    namespace texts = common::texts;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto") {
        showFailureAlert(texts::unableToComposeEmail(), texts::noMailProgram());
    } else if (url.isLocalFile()) {
        const QString name = QFileInfo(url.toLocalFile()).fileName();
        showFailureAlert(texts::unableToOpenFile(),
                         (name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)
                              ? texts::noPDFViewerFor()
                              : texts::noApplicationFor())
                             .arg(shownName.isEmpty() ? name : shownName));
    } else {
        showFailureAlert(texts::unableToOpenWebPage(),
                         texts::noBrowserFor().arg(url.host().isEmpty() ? url.toString().left(100)
                                                                        : url.host()));
    }
}

QByteArray encodedSearchText(const QString& text) {
    // The replacement touches only real spaces, since a percent sign in the text has already
    // become %25 and a plus sign %2B: "a b+c" gives "a+b%2Bc".
    return QUrl::toPercentEncoding(text).replace("%20", "+");
}

QUrl searchUrl(const QString& host, const QString& value) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(QStringLiteral("/search"));
    // The value is already encoded, and StrictMode takes it as it stands; a decoding mode would
    // turn each % into %25 and encode it twice.
    url.setQuery(QStringLiteral("q=") + QString::fromLatin1(encodedSearchText(value)),
                 QUrl::StrictMode);
    return url;
}

QUrl googleSearchUrl(const QString& text) {
    return searchUrl(QStringLiteral("www.google.com"), text);
}

} // namespace deskkit

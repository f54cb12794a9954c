#pragma once

#include "basekit/Bundle.h"

#include "platform/net/HttpClient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <QVariant>

#include <optional>

// Small operations on file URLs, query items, time zones and network addresses: naming files
// without clobbering existing ones, dated backup copies, folder tests and the support mail link.
namespace basekit {

// The address support requests go to.
inline constexpr char16_t supportEmailAddress[] = u"support@lumetra.org";

// True only for an existing folder (a link to one counts); false for files, missing items and
// URLs that are not file URLs.
bool isDirectory(const QUrl& url);
// The last path component without its extension ("report" for ".../report.pdf").
QString lastPathComponentWithoutExtension(const QUrl& url);
// The folders directly inside the folder, hidden ones left out, in listing order.
QList<QUrl> subDirectories(const QUrl& folder);

// Creates a new, empty file inside the folder and returns its URL: "name.ext", then
// "name (2).ext", "name (3).ext", …, or "name (Label 2).ext" with a label. The name comes from
// outside (paper titles), so it is made one path component of at most 255 bytes: "/" and NUL
// become "-", and "", "." and ".." become "Untitled". The file is created exclusively, so two
// writers never get the same name. When the folder cannot take a file at all (missing, no
// permission), the first free candidate is returned uncreated and the caller's write reports it.
// Callers write into the file or rename over it; a move that refuses to replace will fail.
QUrl appendingUniqueFileName(const QUrl& folder, const QString& name, const QString& extension,
                             const QString& label = {});

// The dated copy of the file: "<name> <yyyyMMddHHmmss>.<ext>" beside it, or inside the given
// sub-folder of its folder.
QUrl backupURL(const QUrl& file, const QString& subDirectory = {});
// Copies the file to its dated copy, creating the sub-folder; an existing copy is never replaced.
// Throws FileError.
void backup(const QUrl& file, const QString& subDirectory = {});

// The file parsed as JSON (an array or an object at the top); absent, with the reason logged,
// when it cannot be read or parsed.
std::optional<QVariant> json(const QUrl& file);

// The URL split into its parts; absent when it is not a valid URL.
std::optional<QUrl> urlComponents(const QUrl& url);

// A URL written into the program. One that does not parse is a programming error and stops
// the process.
QUrl urlFromStaticString(const char* text);

// The file "<name>.<extension>" in the user's Documents folder.
std::optional<QUrl> userDocumentsURL(const QString& name, const QString& extension = {});

// "mailto:<address>?subject=<app> v<version> (<build>) support request", the subject taken from
// the bundle ("?" for a missing fact).
std::optional<QUrl> supportEmailURL(const QString& address, const Bundle& bundle = Bundle::main());
// The same, to the given address, or to the built-in support address when none is given.
std::optional<QUrl> supportEmailURLWithAddress(const std::optional<QString>& address,
                                               const Bundle& bundle = Bundle::main());

// Fetches the request (or a plain GET of the URL) and answers the response; throws
// platform::HttpError when no answer comes. Blocks the calling thread.
platform::HttpResponse getData(const platform::HttpRequest& request);
platform::HttpResponse getData(const QUrl& url);

// The city of a zone identifier: its last non-empty "/" part with "_" as blanks
// ("America/New_York" gives "New York").
std::optional<QString> city(const QTimeZone& zone);
std::optional<QString> city(const QString& identifier);

// The numeric host texts of resolved socket-address records, in order; a record that does not
// convert gives an empty text.
QStringList ipAddresses(const QList<QByteArray>& addresses);

// One query item, percent-decoded; a name without "=" has no value.
struct URLQueryItem {
    QString name;
    std::optional<QString> value;
};

// The URL's query items in order; none for a URL without a query.
QList<URLQueryItem> queryItems(const QUrl& url);
// The value of the first item of that name (exact, case-sensitive); absent when there is no such
// item or it has no value.
std::optional<QString> value(const QList<URLQueryItem>& items, const QString& name);

} // namespace basekit

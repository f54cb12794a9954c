/*
 * Derives names, folders and backup paths from file URLs, reads JSON, and builds or takes apart
 * mail, query, time zone and address values. appendingUniqueFileName() cleans the outside name,
 * lets fileName() fit it to the byte limit and claims the result by creating it. backup() takes
 * its destination from backupURL(), makes the folder and then copies. Failures surface in
 * different ways: backup() throws, json() logs and returns nothing, and urlFromStaticString() ends
 * the program.
 */
#include "basekit/URLHelpers.h"

#include "basekit/DateFormatting.h"
#include "basekit/FileError.h"
#include "basekit/Loggers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace basekit {

namespace {

// Common Linux file systems limit one file name to 255 bytes, not characters, so names are
// measured in their UTF-8 form.
constexpr qsizetype maximumNameBytes = 255;

QString withoutSeparators(QString text) {
    // A slash would split the name into folders, and a null character would end the path early in
    // a system call.
    return text.replace(u'/', u'-').replace(QChar(u'\0'), u'-');
}

// One path component, whatever the outside text held.
QString safeComponent(const QString& outside) {
    const QString text = withoutSeparators(outside);
    // "." and ".." name folders rather than a new file. With the slashes already replaced, "../x"
    // has become "..-x" and passes as one plain name.
    if (text.isEmpty() || text == u"." || text == u"..") return QStringLiteral("Untitled");
    return text;
}

// The text cut at a character boundary so its UTF-8 form takes at most the given bytes.
QString truncatedToBytes(const QString& text, qsizetype bytes) {
    if (text.toUtf8().size() <= bytes) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // The finder returns -1 after the last boundary, which ends the loop. With a limit of 3 bytes,
    // "éé" at two bytes each stops at the second boundary and keeps one "é". If not even the first
    // character fits, the result is empty.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        if (QStringView(text).left(next).toUtf8().size() > bytes) break;
        end = next;
    }
    return text.left(end);
}

QString fileName(const QString& base, const QString& suffix, const QString& extension) {
    // Only the base is shortened, so number and extension survive whole: " (2)" takes 4 bytes and
    // ".pdf" 4, which leaves 247 for the base.
    const qsizetype reserved =
        suffix.toUtf8().size() + (extension.isEmpty() ? 0 : 1 + extension.toUtf8().size());
    QString name = truncatedToBytes(base, qMax<qsizetype>(1, maximumNameBytes - reserved)) + suffix;
    if (!extension.isEmpty()) name += u'.' + extension;
    return name;
}

} // namespace

bool isDirectory(const QUrl& url) {
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir();
}

QString lastPathComponentWithoutExtension(const QUrl& url) {
    const QString name = QFileInfo(url.path()).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the start begins no extension, so ".profile" stays whole; "a.tar.gz" gives "a.tar".
    return dot > 0 ? name.left(dot) : name;
}

QList<QUrl> subDirectories(const QUrl& folder) {
    QList<QUrl> folders;
    if (!isDirectory(folder)) return folders;
    const QDir dir(folder.toLocalFile());
    // Hidden folders are left out because QDir::Hidden is not asked for, and the order is whatever
    // the file system gives.
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
        folders.append(QUrl::fromLocalFile(entry.absoluteFilePath()));
    return folders;
}

QUrl appendingUniqueFileName(const QUrl& folder, const QString& name, const QString& extension,
                             const QString& label) {
    const QString directory = folder.toLocalFile();
    const QString base = safeComponent(name);
    const QString cleanExtension = extension.isEmpty() ? QString() : safeComponent(extension);
    const QString separator = label.isEmpty() ? QString() : QStringLiteral(" ");
    QString suffix;
    // The first candidate has no suffix, so numbering starts at 2: "Report.pdf", then "Report
    // (2).pdf", or "Report (copy 2).pdf" with the label "copy".
    for (qint64 n = 2;; ++n) {
        const QString candidate = directory + u'/' + fileName(base, suffix, cleanExtension);
        // O_EXCL makes the test and the creation one step, so two callers cannot be given the same
        // new name. The empty file stays behind to hold the name.
        const int descriptor = ::open(QFile::encodeName(candidate).constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor >= 0) {
            ::close(descriptor);
            return QUrl::fromLocalFile(candidate);
        }
        // When creation fails for another reason, such as a missing folder, further numbers would
        // fail too, so the unclaimed candidate is returned and the loop ends. errno is read before
        // QFileInfo can change it.
        if (errno != EEXIST && !QFileInfo::exists(candidate)) return QUrl::fromLocalFile(candidate);
        // Passing the three texts in one arg() call fills the places in a single pass, so a "%2"
        // inside the label is not itself replaced.
        suffix = QStringLiteral(" (%1%2%3)")
                     .arg(withoutSeparators(label), separator, QString::number(n));
    }
}

QUrl backupURL(const QUrl& file, const QString& subDirectory) {
    const QFileInfo info(file.toLocalFile());
    const QString stamp = backupDateTimeString(QDateTime::currentDateTime());
    QString folder = info.absolutePath();
    if (!subDirectory.isEmpty()) folder += u'/' + subDirectory;
    QString name = lastPathComponentWithoutExtension(file) + u' ' + stamp;
    // What follows the stem, dot included, goes back after the stamp: "a.txt" has the stem "a" and
    // the rest ".txt". A name without an extension gives an empty rest.
    const QString extension = info.fileName().mid(lastPathComponentWithoutExtension(file).size());
    return QUrl::fromLocalFile(QDir::cleanPath(folder + u'/' + name + extension));
}

void backup(const QUrl& file, const QString& subDirectory) {
    const QString source = file.toLocalFile();
    // The name holds the current time, so it is worked out once and reused; a second call could
    // give a different path.
    const QString destination = backupURL(file, subDirectory).toLocalFile();
    const QString folder = QFileInfo(destination).absolutePath();
    std::error_code error;
    if (!QFileInfo(folder).isDir()) {
        log::filing().log(
            "Create directory at " +
            platform::quotedForLog(absoluteString(folder, true), platform::logQuoteLength));
        fs::create_directories(toStdPath(folder), error);
        // Throws before the copy starts, so a folder that could not be made is reported under its
        // own path.
        throwIfFailed(folder, error);
    }
    log::filing().log(
        "Copy " + platform::quotedForLog(absoluteString(source), platform::logQuoteLength) +
        "\rto  " + platform::quotedForLog(absoluteString(destination), platform::logQuoteLength));
    // With no copy options an existing destination is an error, so an earlier backup is not
    // overwritten.
    fs::copy_file(toStdPath(source), toStdPath(destination), fs::copy_options::none, error);
    throwIfFailed(destination, error);
}

std::optional<QVariant> json(const QUrl& file) {
    QFile input(file.toLocalFile());
    // Open and parse failures both put their reason here and share the one log line below; the
    // caller sees only an empty result.
    QString failure;
    if (!input.open(QIODevice::ReadOnly)) {
        failure = input.errorString();
    } else {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &parseError);
        if (parseError.error == QJsonParseError::NoError && !document.isNull())
            return document.toVariant();
        failure = parseError.error == QJsonParseError::NoError
                      ? QStringLiteral("not an array or object")
                      : parseError.errorString();
    }
    log::filing().error("Unable to parse JSON: " +
                        platform::quotedForLog(failure, platform::logQuoteLength));
    return std::nullopt;
}

std::optional<QUrl> urlComponents(const QUrl& url) {
    if (!url.isValid()) return std::nullopt;
    return url;
}

QUrl urlFromStaticString(const char* text) {
    const QUrl url(QString::fromUtf8(text), QUrl::StrictMode);
    // qFatal() ends the program, so callers need not check the returned URL.
    if (!url.isValid() || url.isEmpty()) qFatal("Invalid static URL string: %s", text);
    return url;
}

std::optional<QUrl> userDocumentsURL(const QString& name, const QString& extension) {
    QString documents = qEnvironmentVariable("XDG_DOCUMENTS_DIR");
    // A relative path would depend on the current folder, so it is treated like an unset variable
    // and Qt's own location is used.
    if (documents.isEmpty() || QDir::isRelativePath(documents)) {
        const QStringList listed =
            QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
        if (listed.isEmpty()) return std::nullopt;
        documents = listed.first();
    }
    QString path = documents + u'/' + name;
    if (!extension.isEmpty()) path += u'.' + extension;
    return QUrl::fromLocalFile(path);
}

std::optional<QUrl> supportEmailURL(const QString& address, const Bundle& bundle) {
    const QString question = QStringLiteral("?");
    // A value the bundle lacks shows as "?", so the subject keeps its shape.
    const QString subject = QStringLiteral("%1 v%2 (%3) support request")
                                .arg(bundle.applicationName().value_or(question),
                                     bundle.releaseVersionNumber().value_or(question),
                                     bundle.buildVersionNumber().value_or(question));
    // The characters a URL path may hold stay as they are; a blank becomes %20.
    const QByteArray encoded = QUrl::toPercentEncoding(subject, "!$&'()*+,/:;=@");
    // The "?" is not among the characters kept above, so it arrives as %3F. Strict mode rejects a
    // malformed address instead of repairing it.
    const QUrl url(QStringLiteral("mailto:") + address + QStringLiteral("?subject=") +
                       QString::fromLatin1(encoded),
                   QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::optional<QUrl> supportEmailURLWithAddress(const std::optional<QString>& address,
                                               const Bundle& bundle) {
    // Only an absent address falls back to the built-in one; an empty string is passed on as it
    // is.
    return supportEmailURL(address.value_or(QString::fromUtf16(supportEmailAddress)), bundle);
}

platform::HttpResponse getData(const platform::HttpRequest& request) {
    return platform::HttpClient::send(request);
}

platform::HttpResponse getData(const QUrl& url) {
    // Fields other than the URL keep the defaults of HttpRequest.
    platform::HttpRequest request;
    request.url = url;
    return platform::HttpClient::send(request);
}

std::optional<QString> city(const QString& identifier) {
    const QStringList parts = identifier.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty()) return std::nullopt;
    // The last part is the city: "America/Argentina/Buenos_Aires" gives "Buenos Aires", and "UTC"
    // without a slash gives "UTC".
    return QString(parts.last()).replace(u'_', u' ');
}

std::optional<QString> city(const QTimeZone& zone) {
    return city(QString::fromUtf8(zone.id()));
}

QStringList ipAddresses(const QList<QByteArray>& addresses) {
    QStringList texts;
    for (const QByteArray& record : addresses) {
        sockaddr_storage storage{};
        // The length is capped at the storage size so the copy below cannot run past it.
        const auto length = static_cast<socklen_t>(qMin<qsizetype>(record.size(), sizeof storage));
        // Copying into sockaddr_storage gives the address the alignment that the bytes of a
        // QByteArray need not have.
        std::memcpy(&storage, record.constData(), length);
        // NI_NUMERICHOST asks for the address in digits, so no name is looked up. One text is
        // appended for each record, which keeps positions equal to those of the input.
        char host[NI_MAXHOST] = {};
        ::getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, host, sizeof host,
                      nullptr, 0, NI_NUMERICHOST);
        texts.append(QString::fromUtf8(host));
    }
    return texts;
}

QList<URLQueryItem> queryItems(const QUrl& url) {
    QList<URLQueryItem> items;
    if (!url.hasQuery()) return items;
    // The query is split while still encoded, so an escaped separator stays inside its value:
    // "a=1%262" gives "a" with "1&2".
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& part : query.split(u'&')) {
        const qsizetype equals = part.indexOf(u'=');
        // Only the first "=" separates, so "a=b=c" has the value "b=c". "a" has no value at all,
        // while "a=" has an empty one.
        if (equals < 0) {
            items.append({QUrl::fromPercentEncoding(part.toLatin1()), std::nullopt});
            continue;
        }
        items.append({QUrl::fromPercentEncoding(part.left(equals).toLatin1()),
                      QUrl::fromPercentEncoding(part.mid(equals + 1).toLatin1())});
    }
    return items;
}

std::optional<QString> value(const QList<URLQueryItem>& items, const QString& name) {
    // The first item of that name wins. An item without "=" returns nothing, just as a missing
    // name does.
    for (const URLQueryItem& item : items)
        if (item.name == name) return item.value;
    return std::nullopt;
}

} // namespace basekit

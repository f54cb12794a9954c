/*
 * Finds an update in the feed and downloads it. checkForUpdates() fetches the appcast, keeps the
 * items on allowed channels and answers the chosen one only if it is newer than the running
 * version. downloadUpdate() takes such an item, follows redirects itself, checks the SHA-256 and
 * only then writes the file. The optional delegate can allow channels and pick the item, and is
 * called before each download request. Failures of the network, feed, checksum or disk surface as
 * UpdateError.
 */
#include "platform/update/SoftwareUpdater.h"

#include "platform/update/UpdateError.h"
#include "platform/update/VersionComparison.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <memory>

namespace platform::update {

namespace {

constexpr int maximumRedirects = 10;

// Turns transport failures into UpdateError; the status code is left for the callers to judge.
HttpResponse fetch(const HttpRequest& request) {
    try {
        return HttpClient::send(request);
    } catch (const HttpError& error) {
        throw UpdateError(UpdateError::Kind::Network, error.description());
    }
}

// The newest item; among equal versions the one later in the feed.
std::optional<AppcastItem> newest(const QList<AppcastItem>& items) {
    std::optional<AppcastItem> best;
    for (const AppcastItem& item : items)
        if (!best || compareVersions(item.version, best->version) >= 0) best = item;
    return best;
}

// The served file's name (after any redirect), made safe to use as one path component.
QString downloadName(const QUrl& url) {
    // fileName() returns what follows the last slash, which is nothing for a URL ending in one.
    // Backslashes separate folders on Windows.
    QString name = url.fileName();
    name.replace(u'\\', u'-');
    if (name.isEmpty() || name == u"." || name == u"..") name = QStringLiteral("update");
    return name;
}

// Creates the file exclusively: "name.ext", then "name (2).ext", … so nothing is overwritten.
std::unique_ptr<QFile> createUniqueFile(const QString& folder, const QString& name) {
    // "Lumetra-3.1 (2).tar.gz" rather than "Lumetra-3.1.tar (2).gz".
    qsizetype dot = name.lastIndexOf(QStringLiteral(".tar."));
    // A dot at position 0 starts a hidden name, not a suffix: ".hidden" becomes ".hidden (2)".
    if (dot <= 0) dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = n == 1 ? name : base + QStringLiteral(" (%1)").arg(n) + suffix;
        auto file = std::make_unique<QFile>(QDir(folder).filePath(candidate));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) return file;
        // Opening failed though no such file exists, so the name was not taken and another number
        // would fare no better.
        if (!file->exists()) break;
    }
    throw UpdateError(UpdateError::Kind::File, QStringLiteral("Cannot create a file for ") + name +
                                                   QStringLiteral(" in ") + folder);
}

} // namespace

SoftwareUpdater::SoftwareUpdater(UpdaterConfiguration configuration,
                                 SoftwareUpdaterDelegate* delegate)
    : configuration_(std::move(configuration))
    , delegate_(delegate) {}

QString SoftwareUpdater::defaultDownloadFolder() {
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty()) downloads = QDir::homePath();
    return QDir(downloads).filePath(QStringLiteral("Lumetra Updates"));
}

std::optional<AppcastItem> SoftwareUpdater::checkForUpdates() {
    // Without a delegate the list is empty, and only items with no channel remain.
    const QStringList channels = delegate_ ? delegate_->allowedChannels(*this) : QStringList();

    HttpRequest request(configuration_.feedUrl);
    request.bypassCache = true;
    const HttpResponse response = fetch(request);
    if (response.status != 200)
        throw UpdateError(UpdateError::Kind::BadStatus,
                          QStringLiteral("The appcast answered %1").arg(response.status));

    Appcast offered;
    for (const AppcastItem& item : Appcast::parse(response.body).items)
        if (!item.channel || channels.contains(*item.channel)) offered.items.append(item);

    std::optional<AppcastItem> best =
        delegate_ ? delegate_->bestValidUpdate(offered, *this) : std::nullopt;
    if (!best) best = newest(offered.items);
    // Holds for the delegate's choice as well: with 3.1 running, an offered 3.1 compares as 0 and
    // is no update.
    if (!best || compareVersions(best->version, configuration_.currentVersion) <= 0)
        return std::nullopt;
    return best;
}

QString SoftwareUpdater::downloadUpdate(const AppcastItem& item) {
    if (item.sha256.isEmpty())
        throw UpdateError(UpdateError::Kind::MissingChecksum,
                          QStringLiteral("The appcast gives no SHA-256 for ") + item.version);

    QUrl url = item.enclosureUrl;
    std::optional<HttpResponse> response;
    // Hops 0 to 10 allow ten redirects and a final answer; an eleventh redirect leaves the
    // response empty.
    for (int hop = 0; hop <= maximumRedirects && !response; ++hop) {
        HttpRequest request(url);
        // Redirects are followed here so that the delegate sees the request of each hop and the
        // scheme is checked before the next one is sent.
        request.followRedirects = false;
        if (delegate_) delegate_->willDownloadUpdate(*this, item, request);
        HttpResponse answer = fetch(request);
        const auto location = answer.header("Location");
        // A 3xx status without a Location counts as the final answer and fails the status check
        // below.
        if (answer.status >= 300 && answer.status < 400 && location) {
            const QUrl next = url.resolved(QUrl::fromEncoded(*location));
            if (url.scheme() == u"https" && next.scheme() != u"https")
                throw UpdateError(UpdateError::Kind::Network,
                                  QStringLiteral("Refused a redirect from https to ") +
                                      next.scheme());
            url = next;
            continue;
        }
        response = std::move(answer);
    }
    if (!response)
        throw UpdateError(UpdateError::Kind::Network, QStringLiteral("Too many redirects"));
    if (response->status != 200)
        throw UpdateError(UpdateError::Kind::BadStatus,
                          QStringLiteral("The download answered %1").arg(response->status));

    const QByteArray digest =
        QCryptographicHash::hash(response->body, QCryptographicHash::Sha256).toHex();
    // Both sides are lower-case hex. The check comes before any file is created, so a mismatch
    // leaves nothing on disk.
    if (digest != item.sha256)
        throw UpdateError(UpdateError::Kind::ChecksumMismatch,
                          QStringLiteral("The download of ") + item.version +
                              QStringLiteral(" does not match its SHA-256"));

    if (!QDir().mkpath(configuration_.downloadFolder))
        throw UpdateError(UpdateError::Kind::File,
                          QStringLiteral("Cannot create ") + configuration_.downloadFolder);
    const auto file = createUniqueFile(configuration_.downloadFolder, downloadName(url));
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                         QFileDevice::ReadOther);
    // write() may only fill a buffer; flush() brings out errors such as a full disk.
    if (file->write(response->body) != response->body.size() || !file->flush()) {
        // Read before remove(), which can reset the error.
        const QString why = file->errorString();
        file->remove();
        throw UpdateError(UpdateError::Kind::File,
                          QStringLiteral("Cannot write the update: ") + why);
    }
    file->close();
    return file->fileName();
}

} // namespace platform::update

/*
 * Builds the outside addresses the program links to and cleans up article addresses before
 * storage. Fixed addresses come from function-local statics, while the mirror and DOI addresses
 * are assembled on each call from text that may be malformed, so the mirror's is checked and the
 * DOI's is escaped. The clean-up works on fully encoded text and falls back to its input when the
 * rewritten address does not parse.
 */
#include "common/ReferenceURLs.h"

#include "common/HandOver.h"
#include "common/ReferenceText.h"
#include "common/SettingsKeys.h"

#include "basekit/FileSystem.h"
#include "basekit/URLHelpers.h"

#include "platform/defaults/UserDefaults.h"

#include <QDir>

namespace common::urls {

namespace {

const QString defaultMirrorHost = QStringLiteral("sci-hub.se");

#define LUMETRA_URL(member, text)                                                                  \
    const QUrl& member() {                                                                         \
        static const QUrl url(QStringLiteral(text));                                               \
        return url;                                                                                \
    }

} // namespace

// Expanded outside the unnamed namespace, so that these functions match the header's declarations
// and other sources can link to them. The final "/" matters: doi(const QString&) appends its path
// directly.
LUMETRA_URL(doi, "https://doi.org/")
LUMETRA_URL(dxDOI, "https://dx.doi.org/")
LUMETRA_URL(pubMed, "https://pubmed.ncbi.nlm.nih.gov/")
LUMETRA_URL(pmcArticles, "https://pmc.ncbi.nlm.nih.gov/articles/")
LUMETRA_URL(pmcFTP, "https://ftp.ncbi.nlm.nih.gov/pub/pmc/")
LUMETRA_URL(pubMedConverter, "https://www.ncbi.nlm.nih.gov/pmc/utils/idconv/v1.0/")

#undef LUMETRA_URL

const QString& forumHost() {
    static const QString host = QStringLiteral("s4me.info");
    return host;
}

const QString& geneCardsHost() {
    static const QString host = QStringLiteral("www.genecards.org");
    return host;
}

QUrl sciHubPDF() {
    const auto host = platform::UserDefaults::standard().string(common::settings::sciHubURL());
    if (host) {
        // A setting that forms no address (a space, say) falls back to the built-in host:
        // callers always get a usable link.
        const QUrl url(QStringLiteral("https://%1/pdf/").arg(*host), QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) return url;
    }
    return QUrl(QStringLiteral("https://%1/pdf/").arg(defaultMirrorHost));
}

QUrl doi(const QString& doi) {
    const QByteArray path = QUrl::toPercentEncoding(doi, "/!$&'()*+,;=:@");
    return QUrl(urls::doi().toString() + QString::fromLatin1(path), QUrl::StrictMode);
}

bool isArticlePageURL(const QUrl& url) {
    // A page names its own address, so anything but a web address (file:, ftp:, data:) could
    // make a later refresh read what the page chose.
    if (url.scheme() != u"http" && url.scheme() != u"https") return false;
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty()) return false;
    // Hosts are compared whole, so a subdomain of a listed host still counts as an article page.
    for (const QUrl* base : {&urls::doi(), &urls::dxDOI(), &urls::pubMed()})
        if (base->host(QUrl::FullyEncoded) == host) return false;
    return true;
}

QUrl cleaned(const QUrl& url) {
    QUrl base(upToAnchor(url.toString(QUrl::FullyEncoded)), QUrl::StrictMode);
    if (!base.isValid()) base = url;
    const auto items = handover::queryItems(base.query(QUrl::FullyEncoded));
    if (items.isEmpty()) return base;
    QStringList kept;
    for (const auto& item : items) {
        if (item.name == u"rts" || item.name == u"via=ihub" || item.name == u"_returnURL") continue;
        // Escape what would change the item's meaning when written back: "&", "=", "+", "#", "%".
        const QString name =
            QString::fromLatin1(QUrl::toPercentEncoding(item.name, "!$'()*,;:@/?"));
        // An item without a value is written back without "=", which keeps "a" distinct from "a=".
        kept << (item.value
                     ? name + u'=' +
                           QString::fromLatin1(QUrl::toPercentEncoding(*item.value, "!$'()*,;:@/?"))
                     : name);
    }
    QUrl result = base;
    // A null query removes the "?" too; an empty but non-null one would leave it. So "?rts=1"
    // vanishes, and "?id=5&rts=1" becomes "?id=5".
    if (kept.isEmpty())
        result.setQuery(QString());
    else
        result.setQuery(kept.join(u'&'), QUrl::StrictMode);
    return result.isValid() ? result : base;
}

QList<QUrl> subFileURLsIfDirectory(const QUrl& url) {
    if (!basekit::isDirectory(url)) return {url};
    const QDir root(url.toLocalFile());
    QList<QUrl> files;
    // An absolute path passes through filePath() unchanged; a relative one is joined to the
    // folder.
    for (const QString& path : basekit::filePathsInSubFolders(url))
        files << QUrl::fromLocalFile(root.filePath(path));
    return files;
}

} // namespace common::urls

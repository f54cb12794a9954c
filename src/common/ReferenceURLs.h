#pragma once

#include <QList>
#include <QUrl>

// Addresses of the outside reference services, each ending in "/" so a path can be appended,
// and the clean-up of article addresses before they are stored.
namespace common::urls {

const QUrl& doi();
const QUrl& dxDOI();
const QUrl& pubMed();
const QUrl& pmcArticles();
const QUrl& pmcFTP();
const QUrl& pubMedConverter();
// The host of the S4ME patient forum: the notes' forum links, the link checker and the filter
// of papers with such a link all name it.
const QString& forumHost();
// The gene database whose card pages the notes' gene lists link to.
const QString& geneCardsHost();
// https://<host>/pdf/ with the host from the "Sci-Hub_URL" setting, else the built-in one;
// formed on every read.
QUrl sciHubPDF();
// The resolver's address of a DOI; each "/" of the DOI stays a path separator.
QUrl doi(const QString& doi);

// False for an address on the DOI resolver's or PubMed's own host (exact host text), which names
// no article page of its own, for an address without a host and for one that is not http or
// https.
bool isArticlePageURL(const QUrl& url);

// The address without its fragment and without the tracking items "rts", "via=ihub" and
// "_returnURL"; the query goes when nothing remains.
QUrl cleaned(const QUrl& url);
// The files below a folder, every depth; a file (or anything else) alone.
QList<QUrl> subFileURLsIfDirectory(const QUrl& url);

} // namespace common::urls

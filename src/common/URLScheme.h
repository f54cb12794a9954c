#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The application's "lumetra:" links: object links (a store object's URI), paper links
// ("lumetra://?doi=…"), hand-over links from the browser extension, and replace links.
// Each recogniser gives nothing for a link that is not of its form.
namespace common {

// The scheme of every link the application answers: "lumetra".
QString urlScheme();

// Object link with action=open and source=core-data: the store URI ("x-coredata") it stands for.
std::optional<QUrl> internalCoreDataURL(const QUrl& url);
// Paper link: present but empty authority, no path, a `doi` value. Works on the text, because
// QUrl cannot tell "lumetra://?doi=" from "lumetra:?doi=". Gives the text unchanged.
std::optional<QString> doiURLFromQueryItems(const QString& urlText);
// Hand-over link: the link without its action=import items, other items kept as written.
std::optional<QUrl> importableURL(const QUrl& url);
std::optional<QUrl> abstractReplaceURL(const QUrl& url);

// A store object's URI as an object link: scheme "lumetra", query action=open&source=core-data.
QUrl objectLink(const QUrl& storeURI);

// A DOI made safe as a query value: "%", "&", "#" and "+" escaped, so that any DOI comes back
// unchanged from the link ("10.1000/a&b" stays one value).
QString encodedDOIForLink(const QString& doi);
// The query of a link's text as written (after the first "?", before any "#").
QString encodedQueryOf(const QString& urlText);

} // namespace common

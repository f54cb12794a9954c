#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace app {

class Paper;

// The addresses under which a paper is reachable, built from its stored identifiers. Each is
// absent when the identifier it needs is missing; none changes the paper.

// "lumetra://?doi=…[&title=…][&date=yyyy-MM-dd]", built as text: QUrl would drop the empty
// authority. The title is encoded twice, as the note links expect.
std::optional<QString> internalURL(const Paper& paper, bool includingTitle, bool includingDate);
std::optional<QUrl> pubMedURL(const Paper& paper);
std::optional<QUrl> citedByURL(const Paper& paper);
std::optional<QUrl> pmcURL(const Paper& paper);
// The PDF under the PMC article page: the article URL with the path component "pdf".
std::optional<QUrl> pmcPDFURL(const Paper& paper);
// The PDF address the open-access flag favours: PMC first for paywalled papers.
std::optional<QUrl> preferredPDFURL(const Paper& paper);
std::optional<QUrl> sciHubPDFURL(const Paper& paper);

// The URL with the text appended as a path, each "/" a separator and what a path cannot hold
// percent-encoded.
QUrl appendingPath(const QUrl& base, const QString& path);

} // namespace app

#pragma once

#include <QString>

#include <optional>

namespace citekit {

// "Preprint: BioRxiv" and the like for the exact host of a preprint server or repository,
// compared in lower case.
std::optional<QString> preprintNameForHost(const std::optional<QString>& host);
// The same label for a journal name that is just the server's name ("bioRxiv", "Zenodo").
std::optional<QString> preprintNameForJournal(const std::optional<QString>& journal);

} // namespace citekit

/*
 * Turns a host name or a journal name into a "Preprint: …" label by looking it up in one of two
 * fixed tables. The input is lowered once and compared whole with the keys; no input, empty input
 * and an unlisted name all give nullopt.
 */
#include "citekit/Preprints.h"

#include "citekit/PublisherHosts.h"

#include <utility>

namespace citekit {

std::optional<QString> preprintNameForHost(const std::optional<QString>& host) {
    static const std::pair<const char*, const char*> table[] = {
        {hosts::arXiv, "Preprint: ArXiv"},
        {hosts::arXivWeb, "Preprint: ArXiv"},
        {hosts::bioRxiv, "Preprint: BioRxiv"},
        {hosts::medRxiv, "Preprint: MedRxiv"},
        {hosts::qeios, "Preprint: Qeios"},
        {hosts::researchGate, "Preprint: ResearchGate"},
        {hosts::researchSquare, "Preprint: Research Square"},
        {hosts::ssrnPapers, "Preprint: SSRN"},
        {hosts::zenodo, "Preprint: Zenodo"},
    };
    if (!host) return std::nullopt;
    const QString lowered = host->toLower();
    for (const auto& [name, label] : table)
        if (lowered == QLatin1String(name)) return QString::fromLatin1(label);
    return std::nullopt;
}

std::optional<QString> preprintNameForJournal(const std::optional<QString>& journal) {
    // "Research Square" matches because its key keeps the space; "ResearchSquare" and "bioRxiv
    // preprint" do not.
    static const std::pair<const char*, const char*> table[] = {
        {"biorxiv", "Preprint: BioRxiv"},
        {"medrxiv", "Preprint: MedRxiv"},
        {"arxiv", "Preprint: ArXiv"},
        {"researchgate", "Preprint: ResearchGate"},
        {"research square", "Preprint: Research Square"},
        {"qeios", "Preprint: Qeios"},
        {"zenodo", "Preprint: Zenodo"},
    };
    if (!journal) return std::nullopt;
    const QString lowered = journal->toLower();
    for (const auto& [name, label] : table)
        if (lowered == QLatin1String(name)) return QString::fromLatin1(label);
    return std::nullopt;
}

} // namespace citekit

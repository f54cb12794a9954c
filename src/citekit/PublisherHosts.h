#pragma once

// Host names of the publishers, preprint servers and literature services whose pages get rules
// of their own. Shared by the page parser, the reference import and the detail views.
namespace citekit::hosts {

inline constexpr char arXiv[] = "arxiv.org";
inline constexpr char arXivWeb[] = "www.arxiv.org";
inline constexpr char bioRxiv[] = "www.biorxiv.org";
inline constexpr char medRxiv[] = "www.medrxiv.org";
inline constexpr char qeios[] = "www.qeios.com";
inline constexpr char researchGate[] = "www.researchgate.net";
inline constexpr char researchSquare[] = "www.researchsquare.com";
inline constexpr char ssrnPapers[] = "papers.ssrn.com";
inline constexpr char zenodo[] = "zenodo.org";

inline constexpr char pubMed[] = "pubmed.ncbi.nlm.nih.gov";

inline constexpr char nature[] = "www.nature.com";
inline constexpr char lancet[] = "www.thelancet.com";
inline constexpr char wileyOnlineLibrary[] = "onlinelibrary.wiley.com";
inline constexpr char sageJournals[] = "journals.sagepub.com";

} // namespace citekit::hosts

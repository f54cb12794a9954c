#pragma once

#include "platform/net/HttpClient.h"

#include <QList>
#include <QUrl>

#include <functional>

namespace deskkit {
class Workspace;
}

namespace app {

class Paper;
class Tag;

// The paper's web pages the links tab opens.
enum class PaperPage { doi, pubMed, citedBy, pmc, url, pdfURL };

// What the detail pane asks of the rest of the application. The library window fills the
// parts it owns; tests put recorders in their place. An empty function does nothing.
struct DetailEnvironment {
    // The library window's search field takes the focus.
    std::function<void()> focusSearchField;
    // The notes window for papers, or for a tag and its papers.
    std::function<void(const QList<Paper*>&, Tag*)> showNotesWindow;
    // One of the paper's web pages in the browser.
    std::function<void(PaperPage, const Paper&)> openPaperPage;
    // A stored PDF file of the paper in the PDF application of the settings.
    std::function<void(const QUrl& file, const Paper& paper)> openPDF;
    // The workspace of web searches, the Markdown guide and showing files; the desktop's when
    // absent.
    const deskkit::Workspace* workspace = nullptr;
    // Asks before a PDF is deleted: true to delete. The standard alert when absent.
    std::function<bool()> confirmDeletePDF;
    // The identifier lookup's request, run on a worker thread; the HTTP client when absent.
    std::function<platform::HttpResponse(const platform::HttpRequest&)> send;
};

} // namespace app

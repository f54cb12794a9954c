#pragma once

#include <QUrl>

#include <functional>
#include <optional>

// Opening a paper: its stored PDF in the PDF application the settings name, or one of its web
// pages in the browser. Every missing piece (no PDF, no file, no identifier) ends an action
// silently, but for a PDF file the user asked for in the papers table. Web pages come from the
// library and the web, so only http and https addresses are opened; any other is logged and
// skipped.
namespace app {

class Opener;
class Paper;

using PaperLinkBuilder = std::function<std::optional<QUrl>(const Paper&)>;

// Opens a PDF file with the application of "Standard_PDF_Handler", or of
// "Alternate_PDF_Handler" while Shift is held. The name "Preview", no name, and a name no
// installed application has all mean the desktop's default PDF viewer. True when the file was
// handed to a named application (whether it starts is not waited for) or the default one took it.
// A failure told to the user names the file by the shown name, or by its file name without one.
bool openPDF(Opener& opener, const QUrl& file, const QString& shownName = {});

// The paper's title as an alert names it: bounded, "Untitled" without one.
QString shownTitle(const Paper& paper);

// The paper's current PDF; records when it was opened (not saved here). A record whose file is
// gone is told to the user, naming the paper, when asked to.
enum class MissingPDFFile { skip, tell };
void openPDF(Opener& opener, Paper& paper, MissingPDFFile missing = MissingPDFFile::skip);
void openDOI(Opener& opener, const Paper& paper);
void openPubMed(Opener& opener, const Paper& paper);
void openCitedBy(Opener& opener, const Paper& paper);
void openLink(Opener& opener, const Paper& paper, const PaperLinkBuilder& link);
// The PDF page of the paper's PMC article.
void openPMC(Opener& opener, const Paper& paper);
// The article page; without one, the DOI resolver's page.
void openURL(Opener& opener, const Paper& paper);
void openPDFURL(Opener& opener, const Paper& paper);
void openSciHub(Opener& opener, const Paper& paper);

// The one gate for addresses taken from papers: http and https are opened, others logged.
bool openPaperWebPage(Opener& opener, const QUrl& url);

} // namespace app

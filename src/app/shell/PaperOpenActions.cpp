/*
 * Takes a PDF or a web address from a paper and hands it to the Opener. PDFs go through the choice
 * of application made from the settings; web addresses, whether stored in the paper or built from
 * its data, all pass openPaperWebPage, which checks the scheme before the browser gets them.
 * Nothing here keeps state: the one lasting effect is the last-opened date set on the paper's
 * supplementary data.
 */
#include "app/shell/PaperOpenActions.h"

#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/shell/Opener.h"
#include "app/text/PaperLinks.h"

#include "basekit/Loggers.h"
#include "basekit/StringHelpers.h"
#include "common/DesktopTexts.h"
#include "common/ReferenceURLs.h"
#include "common/SettingsKeys.h"
#include "common/WindowTexts.h"
#include "deskkit/Alerts.h"
#include "deskkit/ModifierKeys.h"
#include "hostkit/PDFHandlers.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/LogText.h"

#include <QDateTime>

namespace app {

bool openPDF(Opener& opener, const QUrl& file, const QString& shownName) {
    const auto& defaults = platform::UserDefaults::standard();
    std::optional<QString> name;
    if (deskkit::shiftKeyIsDown()) name = defaults.string(common::settings::alternatePDFHandler());
    // Shift with no alternate application set falls through to the standard one, so holding the
    // key never leaves the name empty while a standard is set.
    if (!name) name = defaults.string(common::settings::standardPDFHandler());
    if (!name || *name == hostkit::PDFHandlers::defaultHandlerName())
        return opener.openFile(file, shownName);
    const std::optional<QString> identifier = opener.pdfHandler(*name);
    // A name that no longer leads to an installed application falls back to the default viewer, so
    // an outdated setting does not keep the PDF from opening.
    if (!identifier) return opener.openFile(file, shownName);
    opener.openFile(file, *identifier, shownName);
    return true;
}

QString shownTitle(const Paper& paper) {
    // A title comes from a page or a PDF: an alert shows a bounded part of it.
    constexpr qint64 shownLength = 200;
    // Simplifying turns line breaks and runs of spaces into single spaces and trims the ends, so a
    // title made of blanks alone comes out empty and is shown as untitled.
    const QString title = paper.title().value_or(QString()).simplified();
    return title.isEmpty() ? common::texts::untitled()
                           : basekit::truncated(title, shownLength, QStringLiteral("…"));
}

void openPDF(Opener& opener, Paper& paper, MissingPDFFile missing) {
    const PDF* pdf = paper.activeOrMostRecentPDF();
    if (!pdf) return;
    const std::optional<QUrl> file = pdf->existingFileURL();
    if (!file) {
        basekit::log::filing().log(
            "PDF file missing for " +
            platform::quotedForLog(paper.description(), platform::logQuoteLength));
        if (missing == MissingPDFFile::tell)
            deskkit::showFailureAlert(common::texts::unableToOpenFile(),
                                      common::texts::pdfFileMissing().arg(shownTitle(paper)));
        return;
    }
    // The date is set after the opener has accepted the file: a failed open leaves the old date. A
    // paper without supplementary data opens as well, but nothing is recorded for it.
    if (!openPDF(opener, *file, shownTitle(paper))) return;
    if (Supplementary* data = paper.supplementaryData())
        data->setLastOpened(QDateTime::currentDateTime());
}

bool openPaperWebPage(Opener& opener, const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https")) {
        basekit::log::ui().error(
            "Not opening a link that is not a web page: " +
            platform::quotedForLog(url.toString().left(200), platform::logQuoteLength));
        return false;
    }
    return opener.openWebPage(url);
}

void openDOI(Opener& opener, const Paper& paper) {
    const Supplementary* data = paper.supplementaryData();
    const std::optional<QString> doi = data ? data->doi() : std::nullopt;
    if (!doi || doi->isEmpty()) return;
    openPaperWebPage(opener, common::urls::doi(*doi));
}

void openLink(Opener& opener, const Paper& paper, const PaperLinkBuilder& link) {
    if (const std::optional<QUrl> url = link(paper)) openPaperWebPage(opener, *url);
}

void openPubMed(Opener& opener, const Paper& paper) {
    openLink(opener, paper, pubMedURL);
}

void openCitedBy(Opener& opener, const Paper& paper) {
    openLink(opener, paper, citedByURL);
}

void openPMC(Opener& opener, const Paper& paper) {
    openLink(opener, paper, pmcPDFURL);
}

void openURL(Opener& opener, const Paper& paper) {
    // The DOI is tried just when the paper has no URL at all. A URL that the scheme check refuses
    // ends the action without turning to the DOI.
    if (const std::optional<QUrl> url = paper.url())
        openPaperWebPage(opener, *url);
    else
        openDOI(opener, paper);
}

void openPDFURL(Opener& opener, const Paper& paper) {
    const std::optional<QUrl> url = paper.pdfURL();
    if (!url) return;
    basekit::log::ui().log("Open PDF: " + platform::quotedForLog(url->toString(QUrl::FullyEncoded),
                                                                 platform::logQuoteLength));
    openPaperWebPage(opener, *url);
}

void openSciHub(Opener& opener, const Paper& paper) {
    const std::optional<QUrl> url = sciHubPDFURL(paper);
    if (!url) return;
    basekit::log::ui().log(
        "Open with Sci-Hub: " +
        platform::quotedForLog(url->toString(QUrl::FullyEncoded), platform::logQuoteLength));
    openPaperWebPage(opener, *url);
}

} // namespace app

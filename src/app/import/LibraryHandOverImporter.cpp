/*
 * Turns links from the browser and dropped pages into library papers, or into a selection of the
 * paper already held. A hand-over goes link by link through handleEach, which picks
 * importSuppliedHTML when the link names a capture file and addReference otherwise; the first
 * falls back to the second when the capture is absent or the link is a PDF or forum one. Both
 * settle those two kinds before they search the library by cleaned address, and they insert a
 * paper only when that search finds none. A new paper is saved before it is queued for parsing.
 * The view context, queues, clock and folder are reached through ports_.
 */
#include "app/import/LibraryHandOverImporter.h"

#include "app/import/PDFImporter.h"
#include "app/import/ParsingManager.h"
#include "app/model/Loggers.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/stack/CoreDataStack.h"

#include "basekit/StringHelpers.h"
#include "common/HandOver.h"
#include "common/NotificationNames.h"
#include "common/ReferenceURLs.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "storagekit/ContextHelpers.h"
#include "storagekit/Loggers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <exception>

namespace app {

namespace {

QString absoluteString(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

// For log lines only: a URL without a host gives "nil", so the line still shows that the host was
// absent.
QString hostText(const QUrl& url) {
    const QString host = url.host(QUrl::FullyEncoded);
    return host.isEmpty() ? QStringLiteral("nil") : host;
}

// The paper's title for a log line: at most 36 characters at a word boundary, no "/".
QString shortTitle(const Paper& paper) {
    const std::optional<QString> title = paper.title();
    if (!title) return QStringLiteral("Untitled");
    return basekit::truncatedToWords(*title, 36).replace(u'/', u'-');
}

} // namespace

// The lambdas put off each shared() call until the port is used, so building the ports starts
// neither the parsing queue nor the PDF importer. The capture folder is the exception: its path is
// read here, once, and kept.
LibraryHandOverImporter::Ports LibraryHandOverImporter::applicationPorts() {
    return Ports{
        []() -> platform::ManagedObjectContext& {
            return CoreDataStack::shared().persistentContainer().viewContext();
        },
        common::handover::captureFolder(),
        [](const QList<Paper*>& papers) { ParsingManager::shared().enqueue(papers, false); },
        [](const QList<Paper*>& papers) { ParsingManager::shared().enqueueDroppedPages(papers); },
        [](Paper& paper, const QUrl& capture) { ParsingManager::shared().enqueue(paper, capture); },
        [](const QUrl& url) { PDFImporter::shared().importPDFs({url}, false, false); },
        &QDateTime::currentDateTimeUtc,
    };
}

LibraryHandOverImporter::LibraryHandOverImporter(Ports ports)
    : ports_(std::move(ports)) {}

// Works on the folder's direct entries and ignores whether a deletion succeeded; an entry that
// could not be removed is met again at the next purge.
void LibraryHandOverImporter::purgeStaleSafariCaptures(int maxAgeSeconds) {
    const QDir folder(ports_.captureFolder);
    // With an age of 3600 at 12:00:00 the cutoff is 11:00:00: an entry modified at 10:59:59 goes,
    // one modified at exactly 11:00:00 stays.
    const QDateTime cutoff = ports_.now().addSecs(-maxAgeSeconds);
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QDateTime modified = entry.lastModified();
        // An entry without a readable modification time has no known age, so it is kept.
        if (!modified.isValid() || modified >= cutoff) continue;
        // isDir() follows symbolic links. Without the second test a link to a folder would have
        // the contents of its target deleted; this way the link itself is removed.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

// An item with the right name but no value is passed over, so a later item of the same name can
// still supply one. Nothing is returned when no item does.
std::optional<QString> LibraryHandOverImporter::firstValue(const QUrl& link, const QString& name) {
    for (const auto& item : common::handover::queryItems(link.query(QUrl::FullyEncoded)))
        if (item.name == name && item.value) return item.value;
    return std::nullopt;
}

// The host test is needed beside the scheme test, since an address can have a web scheme and still
// name no host. The scheme is compared in lower case.
std::optional<QUrl> LibraryHandOverImporter::pageURL(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() ||
        (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        return std::nullopt;
    return url;
}

bool LibraryHandOverImporter::isForumLink(const QUrl& url) {
    const QString host = url.host(QUrl::FullyEncoded);
    const QString& forum = common::urls::forumHost();
    return host == forum || host.endsWith(u'.' + forum);
}

// Looks at the last path segment alone, so a query that ends in ".pdf" does not count, and neither
// does a path with a closing slash, whose last segment is empty.
bool LibraryHandOverImporter::isPDFLink(const QUrl& url) {
    const QString name = url.path(QUrl::FullyEncoded).section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // The dot must have something before it: "paper.pdf" has it at index 5 and passes, ".pdf" has
    // it at 0 and fails, and a name without a dot gives -1.
    return dot > 0 && name.mid(dot + 1) == QStringLiteral("pdf");
}

void LibraryHandOverImporter::handleSafariImport(const QList<QUrl>& links) {
    // A page not found after a failed read may well be there: adding it would make a second paper.
    storagekit::stoppedByFailedRead("Hand-over", [&] { handleEach(links); });
}

// A link without a query or a "url" value is skipped and the loop goes on. An exception from a
// library read is not caught here: it leaves the loop, so the links after it are not handled.
void LibraryHandOverImporter::handleEach(const QList<QUrl>& links) {
    for (const QUrl& link : links) {
        if (!link.hasQuery()) continue;
        const std::optional<QString> url = firstValue(link, QStringLiteral("url"));
        if (!url) continue;
        // A named capture takes precedence, and a fallback reason on the same link is then not
        // looked at. Without a capture the reason is only logged; the page is added either way.
        if (const auto file = firstValue(link, QStringLiteral("file"))) {
            log::importing().log("Received HTML capture from Safari: " +
                                 platform::quotedForLog(*url, platform::logQuoteLength));
            importSuppliedHTML(*file, *url);
            continue;
        }
        if (const auto reason = firstValue(link, QStringLiteral("fallbackReason")))
            log::importing().error("Safari HTML capture unavailable (" +
                                   platform::quotedForLog(*reason, platform::logQuoteLength) +
                                   "); falling back to URL fetch");
        log::importing().log("Received URL from Safari: " +
                             platform::quotedForLog(*url, platform::logQuoteLength));
        addReference(*url);
    }
}

// The name comes from the link, so it is checked before it becomes part of a path. A result says
// nothing about whether the file exists; importSuppliedHTML tests that.
std::optional<QString> LibraryHandOverImporter::captureFilePath(const QString& name) const {
    if (!common::handover::isValidCaptureName(name)) return std::nullopt;
    return ports_.captureFolder + u'/' + name + QStringLiteral(".html");
}

// Decides what becomes of the capture: it is deleted for PDF links, forum links and pages the
// library holds, and goes to createPaper for a new page. Called outside handleSafariImport, it
// lets a StoreError from insertPaper through to the caller.
void LibraryHandOverImporter::importSuppliedHTML(const QString& fileName, const QString& urlText) {
    const std::optional<QUrl> url = pageURL(urlText);
    if (!url) {
        log::importing().error("Unable to make URL from " +
                               platform::quotedForLog(urlText, platform::logQuoteLength));
        return;
    }
    const std::optional<QString> capture = captureFilePath(fileName);
    // A rejected name and a missing file are treated alike: the page can still be fetched from its
    // address, so the link is not lost.
    if (!capture || !QFileInfo(*capture).isFile()) {
        log::importing().log("importSuppliedHTML: no supplied HTML for " +
                             platform::quotedForLog(urlText, platform::logQuoteLength) + ")");
        log::importing().log("host: " +
                             platform::quotedForLog(hostText(*url), platform::logQuoteLength));
        log::importing().log("Falling back to URL fetch");
        addReference(urlText);
        return;
    }
    // Must come before the library search, because these links do not become parsed pages:
    // addReference sends them to the PDF importer or the forum notification. It knows nothing of
    // the capture, so the file is deleted first.
    if (isPDFLink(*url) || isForumLink(*url)) {
        log::importing().log("importSuppliedHTML: PDF/s4me special case");
        log::importing().log(
            "(host: " + platform::quotedForLog(hostText(*url), platform::logQuoteLength) +
            ", ext: " +
            platform::quotedForLog(QFileInfo(url->path()).suffix(), platform::logQuoteLength) +
            ")");
        log::importing().log("Discarding HTML and routing via addReference");
        QFile::remove(*capture);
        addReference(urlText);
        return;
    }
    log::importing().log("importSuppliedHTML: treating as article HTML (host: " +
                         platform::quotedForLog(hostText(*url), platform::logQuoteLength) +
                         "); NOT routed as s4me");
    const QUrl cleaned = common::urls::cleaned(*url);
    // findExistingPaper has already selected the paper, so the capture has no further use.
    if (findExistingPaper(cleaned)) {
        QFile::remove(*capture);
        return;
    }
    createPaper(cleaned, *capture);
}

// Takes text rather than a URL and checks it again, so it can be called directly as well as from
// the fallbacks of importSuppliedHTML.
void LibraryHandOverImporter::addReference(const QString& urlText) {
    const std::optional<QUrl> url = pageURL(urlText);
    if (!url) {
        log::importing().error("Unable to make URL from " +
                               platform::quotedForLog(urlText, platform::logQuoteLength));
        return;
    }
    // Tested before the PDF case, so a PDF address on the forum's host is posted as a forum link
    // and not imported. Both cases pass on the address as received, not the cleaned one.
    if (isForumLink(*url)) {
        log::importing().log(
            "addReference: s4me host detected, posting .addS4meLink with URL: " +
            platform::quotedForLog(absoluteString(*url), platform::logQuoteLength));
        platform::NotificationCenter::defaultCenter().post(
            common::notification::addS4meLink(),
            {{common::notification::key::url(), absoluteString(*url)}});
        return;
    }
    if (isPDFLink(*url)) {
        log::importing().log("URL is PDF: " + platform::quotedForLog(absoluteString(*url),
                                                                     platform::logQuoteLength));
        log::importing().log(
            "Add PDF: " + platform::quotedForLog(absoluteString(*url), platform::logQuoteLength));
        if (ports_.importPDF) ports_.importPDF(*url);
        return;
    }
    const QUrl cleaned = common::urls::cleaned(*url);
    if (findExistingPaper(cleaned)) return;
    // Queued only once saved; a failed save gives null and ends here. The port is tested because
    // calling an empty std::function throws.
    if (Paper* paper = createSavedPaper(cleaned); paper && ports_.enqueue) ports_.enqueue({paper});
}

// Dropped pages skip the web address check and the PDF and forum routes of addReference. Each
// paper is saved before the next URL is looked up, so a URL dropped twice finds the paper made for
// its first copy.
void LibraryHandOverImporter::addReferences(const QList<QUrl>& urls) {
    storagekit::stoppedByFailedRead("Drop of pages", [&] {
        for (const QUrl& url : urls) {
            const QUrl cleaned = common::urls::cleaned(url);
            if (findExistingPaper(cleaned)) continue;
            if (Paper* paper = createSavedPaper(cleaned); paper && ports_.enqueueDroppedPages)
                ports_.enqueueDroppedPages({paper});
        }
    });
}

// Has a side effect beyond the answer: a paper that is found is also marked opened and selected.
// Callers therefore need do nothing more on true.
bool LibraryHandOverImporter::findExistingPaper(const QUrl& url) {
    platform::ManagedObjectContext& context = ports_.viewContext();
    // Papers are stored under their cleaned address and the predicate tests equality, so the
    // search has to use the same form.
    const QUrl cleaned = common::urls::cleaned(url);
    const QList<platform::ManagedObject*> byURL = storagekit::arrayOfObjects(
        context, Paper::entityName(),
        platform::Predicate::equal(QStringLiteral("url"), QVariant::fromValue(cleaned)), {}, 1);
    if (auto* found = byURL.isEmpty() ? nullptr : dynamic_cast<Paper*>(byURL.first())) {
        storagekit::log::coreData().log(
            "Found paper with this URL [" +
            platform::quotedForLog(shortTitle(*found), platform::logQuoteLength) + "]");
        markOpenedAndSelect(*found);
        return true;
    }
    // The DOI search applies to resolver links alone; for another host the path is no DOI.
    if (url.host(QUrl::FullyEncoded) != common::urls::dxDOI().host(QUrl::FullyEncoded))
        return false;
    // Drops the leading slash: the path "/10.1000/182" gives the DOI "10.1000/182".
    const QString doi = url.path(QUrl::FullyEncoded).mid(1);
    const QList<platform::ManagedObject*> byDOI =
        storagekit::arrayOfObjects(context, Supplementary::entityName(),
                                   platform::Predicate::equal(QStringLiteral("doi"), doi), {}, 1);
    const auto* supplementary =
        byDOI.isEmpty() ? nullptr : dynamic_cast<Supplementary*>(byDOI.first());
    // A DOI record that belongs to no paper counts as not found.
    if (Paper* found = supplementary ? supplementary->paper() : nullptr) {
        storagekit::log::coreData().log(
            "Found paper with this DOI [" +
            platform::quotedForLog(shortTitle(*found), platform::logQuoteLength) + "]");
        markOpenedAndSelect(*found);
        return true;
    }
    return false;
}

void LibraryHandOverImporter::markOpenedAndSelect(Paper& paper) {
    if (Supplementary* supplementary = paper.supplementaryData())
        supplementary->setLastOpened(ports_.now());
    // The pointer is cast to the base type because a QVariant is read back by the exact type it
    // was made with; observers must ask for ManagedObject*, not Paper*.
    platform::NotificationCenter::defaultCenter().post(
        common::notification::selectPaper(),
        {{common::notification::key::paper(),
          QVariant::fromValue(static_cast<platform::ManagedObject*>(&paper))}});
}

Paper* LibraryHandOverImporter::insertPaper(const QUrl& url) {
    // A paper whose row could not be read is absent to every look-up before this one.
    storagekit::checkNothingUnread(ports_.viewContext());
    auto* paper = ports_.viewContext().insertObject<Paper>(Paper::entityName());
    paper->setUrl(url);
    paper->setDateAdded(ports_.now());
    // The address serves as the title until the paper gets a better one, so lists and log lines
    // have something to show.
    paper->setTitle(absoluteString(url));
    return paper;
}

Paper* LibraryHandOverImporter::createSavedPaper(const QUrl& url) {
    // Kept outside the try block: a StoreError has to leave this method and stop the whole
    // hand-over, whereas a failed save is logged and costs this one paper.
    Paper* paper = insertPaper(url);
    try {
        ports_.viewContext().save();
    } catch (const std::exception& error) {
        storagekit::log::coreData().error(
            "Unable to save background parsing context: " +
            platform::quotedForLog(QString::fromUtf8(error.what()), platform::logQuoteLength));
        return nullptr;
    }
    return paper;
}

// Saves like createSavedPaper but queues the paper together with its capture. When the save fails,
// nothing is queued and the capture stays in the folder, where the purge can reach it.
void LibraryHandOverImporter::createPaper(const QUrl& url, const QString& capturePath) {
    Paper* paper = insertPaper(url);
    try {
        ports_.viewContext().save();
    } catch (const std::exception& error) {
        storagekit::log::coreData().error(
            "Unable to save context for supplied HTML import: " +
            platform::quotedForLog(QString::fromUtf8(error.what()), platform::logQuoteLength));
        return;
    }
    // Queued after the hand-over returns, one such step after another, on the main thread.
    const platform::ManagedObjectID id = paper->objectID();
    const QUrl capture = QUrl::fromLocalFile(capturePath);
    // The lambda holds copies of the two ports and the ID, not this or the Paper pointer, so it
    // stays valid if the importer is gone by then. The paper is looked up afresh, and one deleted
    // in the meantime is skipped.
    QTimer::singleShot(
        0, [context = ports_.viewContext, enqueue = ports_.enqueueCapture, id, capture] {
            if (Paper* found = app::paper(context(), id); found && enqueue)
                enqueue(*found, capture);
        });
}

} // namespace app

/*
 * Fetches a paper's PDF from one of three sources and attaches it to the paper. Each public
 * download method hands its link to start, which moves the work to a pool thread; run then
 * brackets it with the started and finished notifications. There the answer is written to a
 * temporary file, opened as a PDF to prove it is one, and added to the paper in a background
 * context shared by all downloads. Papers cross threads as object IDs and are looked up again on
 * the other side. The open-access mark is set last, back on the main thread.
 */
#include "app/import/PDFDownloader.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/stack/CoreDataStack.h"
#include "app/stack/PDFAdding.h"
#include "app/text/PaperLinks.h"

#include "basekit/Loggers.h"
#include "common/NotificationNames.h"
#include "hostkit/BrowserRequests.h"
#include "platform/net/HttpClient.h"
#include "platform/notify/MainThread.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/store/ManagedObjectContext.h"
#include "storagekit/Loggers.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <exception>
#include <stdexcept>

namespace app {

namespace {

constexpr int idleTimeoutMs = 60'000;
constexpr int totalTimeoutMs = 20'000;
// The answer is held whole and then written to a file: a server must not fill either.
constexpr qint64 maximumPDFBytes = 512LL * 1024 * 1024;

QString absoluteString(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

// Downloads wait under the cache folder until they are stored, so that a stored one's move to
// the Trash stays on the home file system.
QString temporaryFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Lumetra");
}

// Removes the temporary file when the download ends before it is stored.
class TemporaryFileGuard {
public:
    explicit TemporaryFileGuard(QString path)
        : path_(std::move(path)) {}
    // An empty path means the guard was released. Removing a file that has already been moved away
    // merely fails, so storing needs no release.
    ~TemporaryFileGuard() {
        if (!path_.isEmpty()) QFile::remove(path_);
    }
    // Leaves the file in place; whoever receives the path must then remove it.
    void release() { path_.clear(); }

private:
    QString path_;
};

} // namespace

PDFDownloader& PDFDownloader::shared() {
    // Made once, on the main thread whoever asks first, and never torn down: downloads may
    // still run when the process ends.
    return platform::sharedOnMainThread([] {
        return new PDFDownloader(
            CoreDataStack::shared().persistentContainer().viewContext().shared_from_this());
    });
}

// The empty QObject belongs to the thread that constructs it, and storePDF uses it to queue calls
// there. The constructor must therefore run on the main thread.
PDFDownloader::PDFDownloader(std::shared_ptr<platform::ManagedObjectContext> viewContext)
    : viewContext_(std::move(viewContext))
    , mainThread_(std::make_unique<QObject>()) {}

// The order matters: once the pool is idle no task can start new work on the context, and the
// empty block then waits for what its queue still holds. The context is null when no download got
// as far as storing.
PDFDownloader::~PDFDownloader() {
    pool_.waitForDone();
    if (backgroundContext_) backgroundContext_->performAndWait([] {});
}

platform::ManagedObjectContext& PDFDownloader::backgroundContext() {
    // Several pool threads can arrive here together; call_once lets one make the context while the
    // others wait for it.
    std::call_once(backgroundContextOnce_,
                   [this] { backgroundContext_ = viewContext_->newChildContext(); });
    return *backgroundContext_;
}

// The only source that passes true, so a stored PDF from here also marks the paper open access. As
// with the other two, a paper without such a link starts nothing and posts nothing.
void PDFDownloader::downloadFromJournalURL(Paper& paper) {
    if (const std::optional<QUrl> link = paper.pdfURL()) start(paper, *link, true);
}

void PDFDownloader::downloadFromPMCURL(Paper& paper) {
    if (const std::optional<QUrl> link = pmcPDFURL(paper)) start(paper, *link, false);
}

void PDFDownloader::downloadFromSciHubURL(Paper& paper) {
    if (const std::optional<QUrl> link = sciHubPDFURL(paper)) start(paper, *link, false);
}

void PDFDownloader::start(Paper& paper, const QUrl& url, bool openAccess) {
    // Read on the caller's thread, before the task starts: the Paper belongs to the caller's
    // context and must not be touched from the pool.
    const platform::ManagedObjectID id = paper.objectID();
    pool_.start([this, id, url, openAccess] {
        // Set inside the task because it applies to the thread that runs it.
        QThread::currentThread()->setPriority(QThread::LowPriority);
        basekit::log::networking().log(
            "Download PDF from " +
            platform::quotedForLog(absoluteString(url), platform::logQuoteLength));
        run(id, url, openAccess);
    });
}

// Covers the pool tasks only. An open-access mark queued for the main thread may still be pending
// when this returns.
void PDFDownloader::waitForDone() {
    pool_.waitForDone();
}

// The exception is held back until the finished notification is out, so each started one gets its
// counterpart even when the download throws. A bad response or an invalid PDF does not throw: it
// is logged where it is found and ends the download quietly.
void PDFDownloader::run(const platform::ManagedObjectID& paperID, const QUrl& url,
                        bool openAccess) {
    auto& center = platform::NotificationCenter::defaultCenter();
    basekit::log::networking().log(
        "Start download PDF from: " +
        platform::quotedForLog(absoluteString(url), platform::logQuoteLength));
    center.post(common::notification::startedAPDFDownload());
    std::optional<QString> failure;
    try {
        download(paperID, url, openAccess);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    basekit::log::networking().log(
        "Finished download PDF from: " +
        platform::quotedForLog(absoluteString(url), platform::logQuoteLength));
    center.post(common::notification::finishedAPDFDownload());
    // The task that ran the download reports its failure once the download has finished.
    if (failure)
        basekit::log::networking().error(
            "Unable to download PDF: " +
            platform::quotedForLog(*failure, platform::logQuoteLength));
}

// Returns nothing when there is no usable HTTP answer and throws when the local folder or file
// fails. On success the caller owns the file and must remove it.
std::optional<QString> PDFDownloader::fetchToTemporaryFile(const QUrl& url) {
    // Only web addresses are fetched: a file or other link is treated as no HTTP answer.
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) {
        basekit::log::networking().error("Download error - bad response");
        return std::nullopt;
    }
    platform::HttpRequest request = hostkit::lumetraDefault(url);
    request.method = platform::HttpRequest::Method::Get;
    request.idleTimeoutMs = idleTimeoutMs;
    request.totalTimeoutMs = totalTimeoutMs;
    request.maximumBodyBytes = maximumPDFBytes;
    const platform::HttpResponse response = platform::HttpClient::send(request);
    // Any 2xx status passes, whatever the body holds; whether it is a PDF is settled later in
    // download.
    if (response.status < 200 || response.status > 299) {
        basekit::log::networking().error("Download error - bad response");
        return std::nullopt;
    }
    if (!QDir().mkpath(temporaryFolder()))
        throw std::runtime_error("Unable to make the download folder " +
                                 temporaryFolder().toStdString());
    QTemporaryFile file(temporaryFolder() + QStringLiteral("/download-XXXXXX.pdf"));
    // The file must outlive this QTemporaryFile object, so its own clean-up is switched off and
    // the guard below covers the failures up to the return.
    file.setAutoRemove(false);
    if (!file.open())
        throw std::runtime_error("Unable to make a temporary file: " +
                                 file.errorString().toStdString());
    TemporaryFileGuard guard(file.fileName());
    // Writes are buffered, so a full disk may not show until flush(); both results are needed to
    // know that the whole body was written.
    if (file.write(response.body) != response.body.size() || !file.flush())
        throw std::runtime_error("Unable to write the temporary file: " +
                                 file.errorString().toStdString());
    file.close();
    guard.release();
    basekit::log::networking().log(platform::LogMessage("Response: ") + response.status);
    return file.fileName();
}

void PDFDownloader::download(const platform::ManagedObjectID& paperID, const QUrl& url,
                             bool openAccess) {
    const std::optional<QString> path = fetchToTemporaryFile(url);
    if (!path) return;
    // Takes over from the guard inside fetchToTemporaryFile, so the file is covered on every way
    // out of this method, exceptions included.
    TemporaryFileGuard guard(*path);
    basekit::log::filing().log(
        "Downloaded PDF to " +
        platform::quotedForLog(QUrl::fromLocalFile(*path).toString(QUrl::FullyEncoded),
                               platform::logQuoteLength));
    // A server can answer 200 with an error or login page, so the content is opened instead of
    // relying on the status or the address.
    const std::optional<platform::PdfDocument> document = platform::PdfDocument::open(*path);
    if (!document) {
        basekit::log::filing().error("Not a valid PDF document");
        return; // the guard removes the file
    }
    basekit::log::filing().log(platform::LogMessage("Got valid PDF with ") + document->pageCount() +
                               " page(s)");
    // Stored, the file went to the Trash; in every other case the guard removes it.
    storePDF(*path, paperID, openAccess);
}

// Blocks the pool thread until the context's queue has run the block. An exception is carried out
// of the block by hand and rethrown here, so that run can report it.
void PDFDownloader::storePDF(const QString& temporaryPath, const platform::ManagedObjectID& paperID,
                             bool openAccess) {
    platform::ManagedObjectContext& context = backgroundContext();
    std::exception_ptr failure;
    bool stored = false;
    context.performAndWait([&] {
        try {
            // The paper may have been deleted during the download. That is no exception: stored
            // stays false and the guard in download removes the file.
            Paper* found = paper(context, paperID);
            if (!found) {
                storagekit::log::coreData().error("Unable to get background context paper object");
                return;
            }
            context.refreshObject(found, false);
            addPDF(*found, temporaryPath, true);
            context.save();
            // Reached only after the save, so a failed one never leads to an open-access mark.
            stored = true;
        } catch (...) {
            // Nothing half-made waits for the next download's save.
            context.rollback();
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
    // The mark is made in the view context, which belongs to the main thread, hence the queued
    // call. Qt drops it if mainThread_ is destroyed first, so it cannot run on a dead downloader.
    if (stored && openAccess)
        QMetaObject::invokeMethod(
            mainThread_.get(), [this, paperID] { markOpenAccess(paperID); }, Qt::QueuedConnection);
}

// Runs some time after the store, so the paper is looked up again by ID; one that has gone, or has
// no supplementary data, is left alone.
void PDFDownloader::markOpenAccess(const platform::ManagedObjectID& paperID) {
    Paper* found = paper(*viewContext_, paperID);
    if (!found) return;
    if (Supplementary* supplementary = found->supplementaryData())
        supplementary->setOpenAccess(true);
}

} // namespace app

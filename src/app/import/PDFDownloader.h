#pragma once

#include "platform/store/ManagedObjectID.h"

#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace platform {
class ManagedObjectContext;
}

namespace app {

class Paper;

// Fetches a paper's PDF from the web and stores it as a new PDF record of the paper, through a
// private child of the view context. Each download runs on a pool thread of its own and posts
// "Started_PDF_Download" then, whatever happens, "Finished_PDF_Download". Nothing queues,
// limits or cancels downloads: two downloads of one paper both add a record.
class PDFDownloader {
public:
    // Over the application's view context; made on first use and kept for the process.
    static PDFDownloader& shared();

    // Main thread. The view context must outlive the downloader.
    explicit PDFDownloader(std::shared_ptr<platform::ManagedObjectContext> viewContext);
    // Waits for the downloads still running; their main-thread steps are dropped.
    ~PDFDownloader();
    PDFDownloader(const PDFDownloader&) = delete;
    PDFDownloader& operator=(const PDFDownloader&) = delete;

    // Main thread, returning at once. The journal's PDF link, marking the paper open access on
    // success; nothing when the paper has no link.
    void downloadFromJournalURL(Paper& paper);
    // Main thread, returning at once. The PMC article page's PDF, or the mirror's PDF for the
    // paper's DOI; neither changes open access. Nothing when the paper has no PMC ID or no DOI.
    void downloadFromPMCURL(Paper& paper);
    void downloadFromSciHubURL(Paper& paper);
    // Main thread, returning at once: one download task.
    void start(Paper& paper, const QUrl& url, bool openAccess);

    // The body of one task, on the calling thread: log and post the start, download, log and
    // post the end. Failures are logged, never thrown.
    void run(const platform::ManagedObjectID& paperID, const QUrl& url, bool openAccess);
    // Waits until every task started so far has ended.
    void waitForDone();

    platform::ManagedObjectContext& backgroundContext();

    // The request of every PDF download, on the calling thread: http and https only, the
    // browser's headers, 60 s without a byte and 20 s in all. A 2xx body lands in a new file
    // under the cache folder, whose path is returned; any other status, or another scheme, is
    // logged as a bad response and gives nothing. Transport and file errors are thrown.
    static std::optional<QString> fetchToTemporaryFile(const QUrl& url);

private:
    // Throws what fetching, removing the temporary file, storing or saving throws.
    void download(const platform::ManagedObjectID& paperID, const QUrl& url, bool openAccess);
    void storePDF(const QString& temporaryPath, const platform::ManagedObjectID& paperID,
                  bool openAccess);
    void markOpenAccess(const platform::ManagedObjectID& paperID); // main thread

    std::shared_ptr<platform::ManagedObjectContext> viewContext_;
    std::once_flag backgroundContextOnce_;
    std::shared_ptr<platform::ManagedObjectContext> backgroundContext_;
    // Receives the main-thread steps; those of a downloader that is gone are dropped with it.
    std::unique_ptr<QObject> mainThread_;
    // Downloads block their thread; they get threads of their own.
    QThreadPool pool_;
};

} // namespace app

#pragma once

#include "app/model/PendingImports.h"

#include "platform/net/HttpClient.h"
#include "platform/store/ManagedObjectID.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace citekit {
class JournalHTMLParser;
}

namespace platform {
class ManagedObjectContext;
}

namespace app {

class Paper;

// The one queue through which new and refreshed papers reach the article parser, held as
// object IDs (never objects). Its state lives on the main thread.
//
// Throttle: the first paper after a quiet minute, a browser capture, or a call whose first
// paper is a local file is taken at once; the rest wait for a repeating main-thread timer whose
// interval is "Import Throttle", read when the timer is made. The throttle spaces the starts of
// fetches, not their ends: several tasks may run at once.
//
// One task per paper, as continuations that never park a thread: request on the parsing
// context, load on the manager's own pool (a slow page holds up no other paper's apply), apply
// on the parsing context, the pause as a main-thread single-shot timer, then duplicates and the
// end notifications. Every task that posted "Started_Parsing" ends with
// "Finished_HTML_Download" then "Finished_Parsing"; one that found nothing to load ends with
// "Finished_HTML_Download" alone. A page that could not be loaded is remembered for its paper
// and announced with "Page_Fetch_Failed", so the user sees it.
class ParsingManager : public PendingImports {
public:
    using Clock = std::function<QDateTime()>;
    // Shows a modal alert on the main thread and returns when it is closed.
    using AlertPresenter = std::function<void(const QString& message, const QString& information)>;
    // Starts the PDF download of a paper of the view context, on the main thread.
    using AutoDownload = std::function<void(Paper& paper)>;

    // Over the application's stack, with the real clock, the alert of the desktop kit and a
    // two-second pause, downloading PDFs from the journal link. Made on the main thread,
    // whichever thread asks first.
    static ParsingManager& shared();

    // A page load ends after this long however steadily its server sends, and as soon as the
    // page passes the size cap: a dripping or endless page must not hold a loader for ever.
    static constexpr std::chrono::milliseconds defaultPageTimeLimit{60'000};
    static constexpr qint64 maximumPageBytes = 32 * 1024 * 1024;

    // Main thread. The view context must outlive the manager.
    ParsingManager(std::shared_ptr<platform::ManagedObjectContext> viewContext, Clock clock,
                   AlertPresenter alert, std::chrono::milliseconds pause, AutoDownload autoDownload,
                   std::chrono::milliseconds pageTimeLimit = defaultPageTimeLimit);
    // Waits for running loads, the parsing context's work and duplicate checks; later
    // main-thread steps of tasks are dropped.
    ~ParsingManager() override;
    ParsingManager(const ParsingManager&) = delete;
    ParsingManager& operator=(const ParsingManager&) = delete;

    bool isQueued(const platform::ManagedObjectID& paper) const override;
    std::optional<QString> fetchFailure(const platform::ManagedObjectID& paper) const override;

    // A private child of the view context that merges its parent's changes, made once on first
    // use from any thread. Every read and write of a paper by a task goes through it.
    platform::ManagedObjectContext& parsingContext();
    const QTimer* timer() const { return timer_.get(); }
    // The thread that runs the queue's steps and its timer: the one the manager was made on.
    QThread* thread() const { return mainThread_->thread(); }
    QDateTime lastImportTime() const { return lastImportTime_; }
    bool ignoreHeadOnly() const { return ignoreHeadOnly_; }
    // First in, first out; the same paper may stand in it more than once.
    const QList<platform::ManagedObjectID>& queuedPaperIDs() const { return queuedPaperIDs_; }
    const QHash<platform::ManagedObjectID, QUrl>& suppliedHTMLFileURLsByPaperID() const {
        return suppliedHTMLFileURLsByPaperID_;
    }

    void setAutoDownload(AutoDownload autoDownload);

    // Takes the flag at once (the last call decides for every paper still waiting); queues the
    // papers in a later main-thread turn, marks them opened, posts "Started_HTML_Download"
    // with "count" and decides whether to parse at once.
    void enqueue(const QList<Paper*>& papers, bool ignoreHeadOnly);
    // A paper whose page the browser captured: the capture file is read instead of the page.
    // Main thread.
    void enqueue(Paper& paper, const QUrl& suppliedHTMLFileURL);
    // Papers made from HTML files the user dropped: the one road by which a paper's page is read
    // from a local file, and only the file its address named when it was queued. Any other file
    // address (a backup's, an older library's) is refused. Main thread.
    void enqueueDroppedPages(const QList<Paper*>& papers);
    // Removes every occurrence of the papers. Main thread.
    void dequeue(const QList<Paper*>& papers);

    // The interval of a new timer: the setting, 20 s when it is absent or no number, and never
    // below one second (a stored 0 would fetch without pause).
    static std::chrono::milliseconds throttleInterval();

private:
    struct RequestPair {
        std::optional<platform::HttpRequest> request;
        std::optional<QUrl> pageURL;
    };
    struct Task;
    struct RunLog;

    void append(const QList<platform::ManagedObjectID>& ids);
    void updateTimer();
    void parseNextPaper();
    void parsePaper(const platform::ManagedObjectID& id, std::shared_ptr<RunLog> log);

    // The steps of one task, each on the thread its comment names.
    RequestPair makeRequest(const platform::ManagedObjectID& id, bool hasCapture,
                            const QUrl& droppedPage, RunLog& log); // parsing context
    static std::optional<citekit::JournalHTMLParser>
    loadPage(const std::optional<QUrl>& capture,
             const std::optional<platform::HttpRequest>& request,
             const std::optional<QUrl>& pageURL); // pool
    bool applyParsedPage(const citekit::JournalHTMLParser& parser,
                         const platform::ManagedObjectID& id,
                         bool fromCapture); // parsing context
    void startLoad(std::shared_ptr<Task> task);
    void afterApply(std::shared_ptr<Task> task, bool applied); // parsing context
    void removeSuppliedHTMLFile(const std::optional<QUrl>& capture,
                                const platform::ManagedObjectID& id);
    void pauseThenFinish(std::shared_ptr<Task> task);
    void detectDuplicates(const platform::ManagedObjectID& id);                          // main
    void autoDownloadPDF(const platform::ManagedObjectID& id);                           // main
    void showNoArticleMetadataAlert(const QUrl& pageURL);                                // main
    void recordFetchFailure(const platform::ManagedObjectID& id, const QString& reason); // main
    static void postEnd(bool startedParsing);
    void onMainThread(std::function<void()> work);

    std::shared_ptr<platform::ManagedObjectContext> viewContext_;
    Clock clock_;
    AlertPresenter alert_;
    std::chrono::milliseconds pause_;
    AutoDownload autoDownload_;
    std::chrono::milliseconds pageTimeLimit_;

    // The contexts of duplicate checks still running, so the destructor can wait for them.
    std::vector<std::weak_ptr<platform::ManagedObjectContext>> duplicateContexts_;
    std::once_flag parsingContextOnce_;
    std::shared_ptr<platform::ManagedObjectContext> parsingContext_;
    std::unique_ptr<QTimer> timer_;
    QDateTime lastImportTime_; // invalid: the distant past
    std::atomic<bool> ignoreHeadOnly_ = false;
    QList<platform::ManagedObjectID> queuedPaperIDs_;
    // The lines of each paper, from the queue's first paper until it is empty and the last of
    // its tasks has made its request.
    std::shared_ptr<RunLog> runLog_;
    QHash<platform::ManagedObjectID, QUrl> suppliedHTMLFileURLsByPaperID_;
    // Taken by the paper's next task.
    QHash<platform::ManagedObjectID, QUrl> droppedPageURLsByPaperID_;
    QHash<platform::ManagedObjectID, QString> fetchFailures_;

    // Receives the main-thread steps; the steps of a manager that is gone are dropped with it.
    std::unique_ptr<QObject> mainThread_;
    // Page loads block their thread; they get threads of their own.
    QThreadPool loadPool_;
};

} // namespace app

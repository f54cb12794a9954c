/*
 * Fetches the web page or reads the supplied page file of queued papers, one paper per timer tick,
 * and fills in the papers from what the page says. The queue, its timer and the maps keyed by
 * paper ID are worked on the main thread. A task starts there, builds its request on the parsing
 * context's queue, loads on a pool thread, returns to the parsing context to update and save the
 * paper, and ends on the main thread with a pause and a duplicate search. Between these steps only
 * IDs and the shared task travel, never paper objects.
 */
#include "app/import/ParsingManager.h"

#include "app/import/DuplicateDetector.h"
#include "app/import/PDFDownloader.h"
#include "app/model/Loggers.h"
#include "app/model/PDF.h"
#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/stack/CoreDataStack.h"

#include "basekit/Loggers.h"
#include "basekit/StringHelpers.h"
#include "citekit/JournalHTMLParser.h"
#include "common/ImportTexts.h"
#include "common/NotificationNames.h"
#include "common/ReferenceURLs.h"
#include "common/SettingsKeys.h"
#include "deskkit/Alerts.h"
#include "hostkit/BrowserRequests.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/html/HtmlDocument.h"
#include "platform/log/LogBatch.h"
#include "platform/log/LogText.h"
#include "platform/notify/MainThread.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "storagekit/Loggers.h"

#include <QFile>
#include <QMessageBox>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

using platform::ManagedObjectID;
using platform::NotificationCenter;
namespace notification = common::notification;

// Time between applying a page and searching for duplicates, in the application's own instance.
constexpr std::chrono::milliseconds defaultPause{2000};
// With no parsing for longer than this, a newly queued paper starts at once; at exactly 60,000 ms
// it still waits for the timer.
constexpr qint64 idleMinuteMs = 60'000;
// Limits a silent connection; the length of the whole load is limited separately by
// pageTimeLimit_.
constexpr int requestIdleTimeoutMs = 15'000;

QString absoluteString(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

// A run of the queue may hold every paper of an import, thousands: of each line its papers
// write, the first few are written and the rest counted.
struct ParsingManager::RunLog {
    platform::LogBatch next{basekit::log::networking(), platform::LogLevel::Default,
                            "Parsing next paper: "};
    platform::LogBatch noURL{basekit::log::networking(), platform::LogLevel::Error,
                             "Unable to get url to parse: "};
    platform::LogBatch localFile{basekit::log::networking(), platform::LogLevel::Error,
                                 "Will not read a local file: "};
    platform::LogBatch load{basekit::log::networking(), platform::LogLevel::Default, "Will load: "};
    platform::LogBatch headOnly{basekit::log::networking(), platform::LogLevel::Default,
                                "HTTP request: HEAD only: "};
};

// What one task carries from step to step.
struct ParsingManager::Task {
    // An ID and not a pointer, since the steps look the paper up in different contexts and it may
    // be gone by the time a page has loaded.
    ManagedObjectID id;
    std::shared_ptr<RunLog> log;
    // A page file supplied with the paper. When set, it is read instead of sending a request and
    // deleted once the task is through with it.
    std::optional<QUrl> capture;
    QUrl droppedPage; // empty unless the user dropped the paper's page file
    // Filled on the parsing context's queue before the load starts. The request stays empty for a
    // capture and for a paper with no usable address.
    RequestPair pair;
};

ParsingManager& ParsingManager::shared() {
    // Made once, on the main thread whoever asks first (an import's background work may), and
    // never torn down: tasks may still run when the process ends.
    return platform::sharedOnMainThread([] {
        CoreDataStack& stack = CoreDataStack::shared();
        return new ParsingManager(
            stack.persistentContainer().viewContext().shared_from_this(),
            &QDateTime::currentDateTimeUtc,
            // One per page without metadata, found by queued work: shown without a loop of its
            // own, so several never open inside one another.
            [](const QString& message, const QString& information) {
                deskkit::showFailureAlert(message, information);
            },
            defaultPause,
            [](Paper& paper) { PDFDownloader::shared().downloadFromJournalURL(paper); });
    });
}

// The clock, alert, pause and download are passed in, so an instance can run with other ones than
// the application's.
ParsingManager::ParsingManager(std::shared_ptr<platform::ManagedObjectContext> viewContext,
                               Clock clock, AlertPresenter alert, std::chrono::milliseconds pause,
                               AutoDownload autoDownload, std::chrono::milliseconds pageTimeLimit)
    : viewContext_(std::move(viewContext))
    , clock_(std::move(clock))
    , alert_(std::move(alert))
    , pause_(pause)
    , autoDownload_(std::move(autoDownload))
    , pageTimeLimit_(pageTimeLimit)
    , mainThread_(std::make_unique<QObject>()) {
    // A load blocks its thread until the page has arrived. The timer does not wait for earlier
    // loads, so slow pages can overlap, up to eight at a time.
    loadPool_.setMaxThreadCount(8);
    PendingImports::setCurrent(this);
}

ParsingManager::~ParsingManager() {
    // A later instance may have registered itself since; its registration is left in place.
    if (PendingImports::current() == this) PendingImports::setCurrent(nullptr);
    // The timer goes first, so that no tick starts a new task while the loop below waits for the
    // running ones.
    timer_.reset();
    // A task hands on from the parsing context to the pool and back at most twice; main-thread
    // steps are dropped with mainThread_.
    for (int round = 0; round < 3; ++round) {
        loadPool_.waitForDone();
        if (parsingContext_) parsingContext_->performAndWait([] {});
    }
    // Duplicate searches run in contexts of their own, which the rounds above do not cover. A
    // context that has already gone has nothing left to wait for.
    for (const auto& weak : duplicateContexts_)
        if (const auto context = weak.lock()) context->performAndWait([] {});
}

bool ParsingManager::isQueued(const ManagedObjectID& paper) const {
    return queuedPaperIDs_.contains(paper);
}

// Gives the shortened reason of the paper's last failed load. Queueing the paper again clears it,
// so a retry under way reports nothing.
std::optional<QString> ParsingManager::fetchFailure(const ManagedObjectID& paper) const {
    const auto found = fetchFailures_.constFind(paper);
    if (found == fetchFailures_.cend()) return std::nullopt;
    return *found;
}

platform::ManagedObjectContext& ParsingManager::parsingContext() {
    std::call_once(parsingContextOnce_, [this] {
        parsingContext_ = viewContext_->newChildContext();
        // Papers saved or changed through the view context must show up here, because tasks look
        // them up in this context by ID.
        parsingContext_->setAutomaticallyMergesChangesFromParent(true);
    });
    return *parsingContext_;
}

void ParsingManager::setAutoDownload(AutoDownload autoDownload) {
    autoDownload_ = std::move(autoDownload);
}

// A setting of 2.5 gives 2500 ms and 0.2 is raised to 1000 ms. A missing, infinite or NaN setting
// gives the default, and the test must come before the cast, which has no defined result for such
// values.
std::chrono::milliseconds ParsingManager::throttleInterval() {
    std::optional<double> seconds =
        platform::UserDefaults::standard().optionalDouble(common::settings::importThrottle());
    if (!seconds || !std::isfinite(*seconds)) seconds = common::settings::defaultImportThrottle;
    return std::chrono::milliseconds(qint64(std::max(*seconds, 1.0) * 1000));
}

// The work is always queued, even when the caller is on the main thread, and it is dropped if
// mainThread_ is destroyed before its turn.
void ParsingManager::onMainThread(std::function<void()> work) {
    QMetaObject::invokeMethod(mainThread_.get(), std::move(work), Qt::QueuedConnection);
}

// Runs on the queue that owns the papers, which for an import is a background one. What is needed
// from them is therefore read here, and only IDs and a flag go to the main thread.
void ParsingManager::enqueue(const QList<Paper*>& papers, bool ignoreHeadOnly) {
    QList<ManagedObjectID> ids;
    for (const Paper* paper : papers)
        ids << paper->objectID();
    const std::optional<QUrl> firstURL = papers.isEmpty() ? std::nullopt : papers.first()->url();
    const bool firstIsFile = firstURL && firstURL->scheme() == u"file";
    ignoreHeadOnly_ = ignoreHeadOnly;
    onMainThread([this, ids, firstIsFile] {
        append(ids);
        // An invalid time means that nothing has been parsed yet, which counts as idle.
        const bool idle =
            !lastImportTime_.isValid() || lastImportTime_.msecsTo(clock_()) > idleMinuteMs;
        const bool captured =
            std::any_of(ids.begin(), ids.end(), [this](const ManagedObjectID& id) {
                return suppliedHTMLFileURLsByPaperID_.contains(id);
            });
        // Starts the head of the queue without waiting for a tick. With a 5 s interval and an
        // idle, empty queue, three new papers start at about 0, 5 and 10 s; the timer made by
        // append stops when the third is taken.
        if (idle || captured || firstIsFile) parseNextPaper();
    });
}

void ParsingManager::enqueue(Paper& paper, const QUrl& suppliedHTMLFileURL) {
    // Must be stored before queueing: the queued step looks the ID up to decide on an immediate
    // start, and parsePaper looks it up to read the file instead of the web.
    suppliedHTMLFileURLsByPaperID_.insert(paper.objectID(), suppliedHTMLFileURL);
    enqueue({&paper}, false);
}

void ParsingManager::enqueueDroppedPages(const QList<Paper*>& papers) {
    // Remembers which file the user dropped. makeRequest refuses a local address that does not
    // equal the one remembered here.
    for (const Paper* paper : papers)
        if (const std::optional<QUrl> page = paper->url(); page && page->isLocalFile())
            droppedPageURLsByPaperID_.insert(paper->objectID(), *page);
    enqueue(papers, false);
}

void ParsingManager::append(const QList<ManagedObjectID>& ids) {
    queuedPaperIDs_ << ids;
    // Comes after the IDs are added, since the timer and the run's log are made only for a queue
    // that is not empty.
    updateTimer();
    for (const ManagedObjectID& id : ids) {
        // A new attempt makes the old failure out of date.
        fetchFailures_.remove(id);
        const Paper* queued = paper(*viewContext_, id);
        if (Supplementary* data = queued ? queued->supplementaryData() : nullptr)
            data->setLastOpened(clock_());
    }
    // One notification carries the count of the whole batch, whereas the matching ends are posted
    // paper by paper.
    NotificationCenter::defaultCenter().post(notification::startedAnHTMLDownload(),
                                             {{notification::key::count(), int(ids.size())}});
}

// Affects only papers still waiting. One that has been taken from the queue has a task of its own,
// which runs on.
void ParsingManager::dequeue(const QList<Paper*>& papers) {
    QStringList descriptions;
    QList<ManagedObjectID> ids;
    for (const Paper* paper : papers) {
        descriptions << paper->description();
        ids << paper->objectID();
    }
    log::importing().log("Remove from parsing queue: [" + platform::quotedListForLog(descriptions) +
                         "]");
    // Removes each occurrence, so a paper queued twice is gone altogether.
    queuedPaperIDs_.removeIf([&ids](const ManagedObjectID& id) { return ids.contains(id); });
    for (const ManagedObjectID& id : ids)
        droppedPageURLsByPaperID_.remove(id);
    updateTimer();
}

// Called after each change of the queue to keep one rule: the timer and the run's log exist while
// papers wait and are dropped when the queue empties.
void ParsingManager::updateTimer() {
    if (queuedPaperIDs_.isEmpty()) {
        runLog_.reset();
        basekit::log::ui().log("Parsing queue empty, disable timer");
        // This may run inside the timer's own tick: it goes once the tick is over.
        if (timer_) {
            timer_->stop();
            timer_.release()->deleteLater();
        }
        return;
    }
    if (!runLog_) runLog_ = std::make_shared<RunLog>();
    if (timer_) return;
    basekit::log::ui().log("Parsing queue non-empty, enable timer");
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    // The interval is read when the timer is made, so a changed setting takes effect once the
    // queue has emptied and filled again.
    timer_->setInterval(throttleInterval());
    QObject::connect(timer_.get(), &QTimer::timeout, mainThread_.get(),
                     [this] { parseNextPaper(); });
    timer_->start();
}

void ParsingManager::parseNextPaper() {
    // Recorded when a parse starts, so papers queued within the next minute keep to the timer's
    // pace.
    lastImportTime_ = clock_();
    if (queuedPaperIDs_.isEmpty()) return;
    // This copy keeps the log alive: taking the last paper empties the queue, and updateTimer then
    // drops runLog_ before the task has written its lines.
    const std::shared_ptr<RunLog> log = runLog_;
    log->next.add([] { return platform::LogMessage("Parsing next paper"); });
    try {
        // A failed save is logged and does not hold up the queue.
        if (viewContext_->hasChanges()) viewContext_->save();
    } catch (const platform::StoreError& error) {
        storagekit::log::coreData().error(
            "Unable to save main MOC prior to parsing next paper: " +
            platform::quotedForLog(error.message(), platform::logQuoteLength));
    }
    // The ID is taken before the timer is updated, so the last paper stops the timer. From here on
    // isQueued is false for a paper queued once, although its parsing has yet to begin.
    const ManagedObjectID id = queuedPaperIDs_.takeFirst();
    updateTimer();
    parsePaper(id, log);
}

// Collects on the main thread what the maps hold for the paper, then leaves for the parsing
// context.
void ParsingManager::parsePaper(const ManagedObjectID& id, std::shared_ptr<RunLog> log) {
    auto task = std::make_shared<Task>();
    task->id = id;
    task->log = std::move(log);
    if (const auto found = suppliedHTMLFileURLsByPaperID_.constFind(id);
        found != suppliedHTMLFileURLsByPaperID_.cend())
        task->capture = *found;
    // Taken out, not just read: the permission to read a dropped file holds for one parse.
    task->droppedPage = droppedPageURLsByPaperID_.take(id);
    parsingContext().perform([this, task] {
        task->pair =
            makeRequest(task->id, task->capture.has_value(), task->droppedPage, *task->log);
        task->log.reset(); // the rest of the task writes no line of its own per paper
        // No parse was announced for this paper, so only the download's end is posted, to balance
        // the start counted in append.
        if (!task->capture && !task->pair.request) {
            NotificationCenter::defaultCenter().post(notification::finishedAnHTMLDownload());
            return;
        }
        NotificationCenter::defaultCenter().post(notification::startedParsingAPaper());
        startLoad(task);
    });
}

// Runs on the parsing context's queue. The paper's own address comes first, then the one made from
// its DOI; a missing paper or one with neither gives an empty pair.
ParsingManager::RequestPair ParsingManager::makeRequest(const ManagedObjectID& id, bool hasCapture,
                                                        const QUrl& droppedPage, RunLog& log) {
    const Paper* found = paper(parsingContext(), id);
    std::optional<QUrl> pageURL = found ? found->url() : std::nullopt;
    if (found && !pageURL) {
        const Supplementary* data = found->supplementaryData();
        if (const std::optional<QString> doi = data ? data->doi() : std::nullopt)
            pageURL = common::urls::doi(*doi);
    }
    if (!pageURL) {
        log.noURL.add([] { return platform::LogMessage("Unable to get url to parse"); });
        return {};
    }
    // The page address still gives a capture its scheme and host and names it in the alert.
    if (hasCapture) return {std::nullopt, pageURL};
    // A file address from anywhere but a drop (a backup, an older library) names no article.
    if (pageURL->isLocalFile() && *pageURL != droppedPage) {
        // Without a drop droppedPage is empty and equals no file address, so the file is refused.
        log.localFile.add([&] {
            return "Will not read a local file: " +
                   platform::quotedForLog(absoluteString(*pageURL), platform::logQuoteLength);
        });
        return {};
    }

    log.load.add([&] {
        return "Will load " +
               platform::quotedForLog(absoluteString(*pageURL), platform::logQuoteLength);
    });
    platform::HttpRequest request(*pageURL);
    request.idleTimeoutMs = requestIdleTimeoutMs;
    request.totalTimeoutMs = int(pageTimeLimit_.count());
    request.maximumBodyBytes = maximumPageBytes;
    request.bypassCache = true;
    hostkit::addBrowserHeaders(request);
    // A HEAD request brings headers but no page body. The setting applies only while the queue was
    // not told to ignore it.
    if (platform::UserDefaults::standard().boolForKey(common::settings::httpRequestHeadOnly()) &&
        !ignoreHeadOnly_) {
        log.headOnly.add([] { return platform::LogMessage("HTTP request: HEAD only"); });
        request.method = platform::HttpRequest::Method::Head;
    }
    return {request, pageURL};
}

std::optional<citekit::JournalHTMLParser>
ParsingManager::loadPage(const std::optional<QUrl>& capture,
                         const std::optional<platform::HttpRequest>& request,
                         const std::optional<QUrl>& pageURL) {
    // A capture's own address is a file path, so the parser is given the scheme and host of the
    // paper's page instead. Without a page address both overrides stay unset.
    if (capture) {
        citekit::JournalHTMLParser::Override scheme;
        citekit::JournalHTMLParser::Override host;
        if (pageURL) {
            scheme = pageURL->scheme();
            // The encoded form gives an international host name in its ASCII spelling.
            host = pageURL->host(QUrl::FullyEncoded);
        }
        return citekit::JournalHTMLParser::fromFile(*capture, scheme, host);
    }
    if (request) return citekit::JournalHTMLParser::fromRequest(*request);
    return std::nullopt;
}

// The load blocks, so it runs on the pool and leaves the parsing context free for other papers.
// Each way out has to post the end exactly once, or progress would never complete.
void ParsingManager::startLoad(std::shared_ptr<Task> task) {
    loadPool_.start([this, task] {
        std::optional<citekit::JournalHTMLParser> parser;
        try {
            parser = loadPage(task->capture, task->pair.request, task->pair.pageURL);
        } catch (const std::exception& error) {
            const auto* transport = dynamic_cast<const platform::HttpError*>(&error);
            // A cancelled load is neither logged nor kept as a failure, but its file is still
            // removed and its end still posted.
            if (!transport || transport->kind() != platform::HttpError::Kind::Cancelled) {
                const QString reason = QString::fromUtf8(error.what());
                basekit::log::networking().error(
                    "Parsing task completed with error: " +
                    platform::quotedForLog(reason, platform::logQuoteLength));
                onMainThread([this, id = task->id, reason] { recordFetchFailure(id, reason); });
            }
            removeSuppliedHTMLFile(task->capture, task->id);
            postEnd(true);
            return;
        }
        if (!parser) {
            postEnd(true);
            return;
        }
        // The paper belongs to the parsing context, so the update returns to that queue. The
        // parser is moved into the block because this function ends before the block runs.
        parsingContext().perform([this, task, parser = std::move(*parser)] {
            afterApply(task, applyParsedPage(parser, task->id, task->capture.has_value()));
        });
    });
}

// False means that the paper was not found or that a capture held no article; afterApply turns it
// into an alert for captures only.
bool ParsingManager::applyParsedPage(const citekit::JournalHTMLParser& parser,
                                     const ManagedObjectID& id, bool fromCapture) {
    platform::ManagedObjectContext& context = parsingContext();
    Paper* found = paper(context, id);
    // The paper can be deleted while its page is loading.
    if (!found) {
        log::importing().error("Unable to find paper to update after parsing");
        return false;
    }
    found->update(parser);
    // Parsing a paper again keeps the date on which it was first added.
    if (!found->dateAdded()) found->setDateAdded(clock_());
    // A capture without article data takes its paper with it, while a paper whose page came from
    // the web is kept as it is.
    if (fromCapture && !found->hasArticleMetadata()) {
        context.deleteObject(found);
        try {
            context.save();
        } catch (const platform::StoreError&) {
        }
        return false;
    }
    try {
        context.save();
    } catch (const platform::StoreError& error) {
        storagekit::log::coreData().error(
            "Unable to save background parsing context: " +
            platform::quotedForLog(error.message(), platform::logQuoteLength));
    }
    // Comes after the save, because the main-thread step reads the PDF link from the view context,
    // which gets the new values through it.
    if (platform::UserDefaults::standard().boolForKey(common::settings::autoDownload()))
        onMainThread([this, id] { autoDownloadPDF(id); });
    return true;
}

// A web page ends with the pause whatever the result. A capture's file is deleted in both cases,
// but only an applied one gets the pause and duplicate search; the other ends with the alert.
void ParsingManager::afterApply(std::shared_ptr<Task> task, bool applied) {
    if (!task->capture) {
        pauseThenFinish(task);
        return;
    }
    removeSuppliedHTMLFile(task->capture, task->id);
    if (applied) {
        pauseThenFinish(task);
        return;
    }
    onMainThread([this, task] {
        if (task->pair.pageURL) showNoArticleMetadataAlert(*task->pair.pageURL);
        postEnd(true);
    });
}

void ParsingManager::removeSuppliedHTMLFile(const std::optional<QUrl>& capture,
                                            const ManagedObjectID& id) {
    if (!capture) return;
    // A file left behind goes with the launch clean-up of old captures.
    QFile::remove(capture->toLocalFile());
    // The map belongs to the main thread, while this method is called from the pool and from the
    // parsing context.
    onMainThread([this, id] { suppliedHTMLFileURLsByPaperID_.remove(id); });
}

// The timer needs the main thread's event loop, so the step moves there first. No thread is
// blocked during the pause, and the end is posted only once it is over.
void ParsingManager::pauseThenFinish(std::shared_ptr<Task> task) {
    onMainThread([this, task] {
        QTimer::singleShot(pause_, Qt::PreciseTimer, mainThread_.get(), [this, task] {
            detectDuplicates(task->id);
            postEnd(true);
        });
    });
}

// The flag tells whether a parse was announced for the paper, so that the two kinds of start each
// get their own end.
void ParsingManager::postEnd(bool startedParsing) {
    NotificationCenter::defaultCenter().post(notification::finishedAnHTMLDownload());
    if (startedParsing)
        NotificationCenter::defaultCenter().post(notification::finishedParsingAPaper());
}

// Each search gets a fresh child context. Only weak references are kept, for the destructor to
// wait on, and those of finished contexts are cleared out here first.
void ParsingManager::detectDuplicates(const ManagedObjectID& id) {
    const Paper* found = paper(*viewContext_, id);
    if (!found) return;
    const std::shared_ptr<platform::ManagedObjectContext> context = viewContext_->newChildContext();
    std::erase_if(duplicateContexts_, [](const auto& weak) { return weak.expired(); });
    duplicateContexts_.push_back(context);
    app::detectDuplicates(*found, *context);
}

void ParsingManager::autoDownloadPDF(const ManagedObjectID& id) {
    Paper* found = paper(*viewContext_, id);
    const std::optional<QUrl> link = found ? found->pdfURL() : std::nullopt;
    // The download needs a link and a paper with no PDF yet, so parsing a paper again does not add
    // a second file.
    if (!found || !found->pdfsArray().isEmpty() || !link) {
        log::importing().log("Skip automatic PDF download");
        return;
    }
    log::importing().log("Automatically download PDF from: " +
                         platform::quotedForLog(absoluteString(*link), platform::logQuoteLength));
    if (autoDownload_) autoDownload_(*found);
}

void ParsingManager::recordFetchFailure(const ManagedObjectID& id, const QString& reason) {
    // The reason names the page's address, which a dropped or handed-over link sets: what is
    // kept and shown is bounded.
    constexpr qint64 shownReasonLength = 300;
    const QString shown = basekit::truncated(reason, shownReasonLength, QStringLiteral("…"));
    // A newer failure replaces the older one. It is stored before the notification, so an observer
    // that asks fetchFailure already gets it.
    fetchFailures_.insert(id, shown);
    NotificationCenter::defaultCenter().post(notification::pageFetchFailed(),
                                             {{notification::key::reason(), shown}});
}

void ParsingManager::showNoArticleMetadataAlert(const QUrl& pageURL) {
    log::importing().log("No article metadata in supplied HTML for " +
                         platform::quotedForLog(absoluteString(pageURL), platform::logQuoteLength));
    // An instance made without an alert presenter still logs the page's address.
    if (alert_)
        alert_(common::texts::noArticleMetadataMessage(),
               common::texts::noArticleMetadataInformation());
}

} // namespace app

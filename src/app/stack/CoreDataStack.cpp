#include "app/stack/CoreDataStack.h"

#include "app/model/FileDeletionQueue.h"
#include "app/model/LibraryModel.h"
#include "app/model/LibraryQueries.h"
#include "app/model/TagQueries.h"

#include "basekit/Bundle.h"
#include "common/SavingTexts.h"
#include "common/SettingsKeys.h"
#include "platform/bundle/BuildInfo.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/MainThread.h"
#include "platform/store/StoreError.h"
#include "storagekit/ContextHelpers.h"
#include "storagekit/Loggers.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <QWindow>

#include <cstdlib>
#include <utility>

namespace app {

namespace {

const platform::Logger& coreData() {
    return storagekit::log::coreData();
}

// The program cannot run without its library: the user is told why before it ends.
[[noreturn]] void fatalError(const QString& text) {
    const platform::LogQuote quoted = platform::quotedForLog(text, platform::logQuoteLength);
    coreData().fault(quoted);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) &&
        !basekit::ProcessInfo::isTesting()) {
        // The store's words name the file and quote SQLite: shown as written.
        QMessageBox alert(QMessageBox::Critical, QStringLiteral("Lumetra"), QString());
        alert.setTextFormat(Qt::PlainText);
        alert.setText(text);
        alert.exec();
    }
    qFatal("%s", qPrintable(quoted.text()));
    std::abort();
}

// A modal dialog (the Setup window, a folder chooser, an alert) or an open menu: the timers'
// work waits, so nothing is saved or cleaned up under the user's feet.
bool userIsHeldByModalSession() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    return QGuiApplication::modalWindow() || QApplication::activePopupWidget();
}

// An instance that is quitting holds the library until its process has ended: a launch right
// after it waits for that rather than fail, unless its caller stops the wait.
void loadWaitingForTheLastWriter(PersistentContainer& container,
                                 const std::function<bool()>& stopWaiting) {
    const QDeadlineTimer deadline(10'000);
    for (;;) {
        try {
            container.loadPersistentStores();
            return;
        } catch (const platform::StoreError& error) {
            if (error.code() != platform::StoreError::Code::Locked || deadline.hasExpired()) throw;
            QThread::msleep(100);
            if (stopWaiting && stopWaiting()) throw;
        }
    }
}

// Wherever the stack is part of the program, saved deletions of PDF records trash their files
// on the shared stack's queue.
[[maybe_unused]] const bool fileDeletionQueueInstalled = [] {
    fileDeletionQueue::install([](fileDeletionQueue::Work work) {
        CoreDataStack::shared().fileDeletionQueue().async(std::move(work));
    });
    return true;
}();

} // namespace

// When the user last pressed a key, anywhere in the application.
class CoreDataStack::KeyboardWatch : public QObject {
public:
    KeyboardWatch() { QCoreApplication::instance()->installEventFilter(this); }
    bool typedWithin(std::chrono::milliseconds period) const {
        return lastKey_.isValid() && !lastKey_.hasExpired(period.count());
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod)
            lastKey_.start();
        return false;
    }

private:
    QElapsedTimer lastKey_;
};

CoreDataStack& CoreDataStack::shared() {
    // Made on the main thread, which its timers need, whoever asks first; lives until the
    // process ends (windows and queues may still hold its view context), closed by close().
    return platform::sharedOnMainThread([] { return new CoreDataStack(); });
}

CoreDataStack::CoreDataStack(QString storeDirectory, Clock clock, TimerPeriods periods)
    : storeDirectory_(std::move(storeDirectory))
    , clock_(std::move(clock))
    , mainThreadReceiver_(std::make_unique<QObject>())
    , housekeepingQueue_(std::make_unique<platform::SerialQueue>()) {
    if (basekit::ProcessInfo::isTesting()) {
        coreData().log("Testing - don't set up CoreDataStack saving and purging");
        return;
    }
    saveTimer_ = std::make_unique<QTimer>();
    saveTimer_->setInterval(periods.save);
    QObject::connect(saveTimer_.get(), &QTimer::timeout, [this] { tick(SaveTick); });
    saveTimer_->start();
    housekeepingTimer_ = std::make_unique<QTimer>();
    housekeepingTimer_->setInterval(periods.housekeeping);
    QObject::connect(housekeepingTimer_.get(), &QTimer::timeout,
                     [this] { tick(HousekeepingTick); });
    housekeepingTimer_->start();
    waitingTicksTimer_ = std::make_unique<QTimer>();
    waitingTicksTimer_->setInterval(250);
    QObject::connect(waitingTicksTimer_.get(), &QTimer::timeout, [this] { runWaitingTicks(); });
    settleTimer_ = std::make_unique<QTimer>();
    settleTimer_->setSingleShot(true);
    settleTimer_->setInterval(periods.settle);
    QObject::connect(settleTimer_.get(), &QTimer::timeout, [this] { settled(); });
    retryTimer_ = std::make_unique<QTimer>();
    retryTimer_->setInterval(periods.retry);
    QObject::connect(retryTimer_.get(), &QTimer::timeout, [this] { tick(SaveTick); });
    if (QCoreApplication::instance()) keyboardWatch_ = std::make_unique<KeyboardWatch>();
}

CoreDataStack::~CoreDataStack() = default;

std::shared_ptr<const platform::ManagedObjectModel> CoreDataStack::managedObjectModel() {
    std::call_once(modelOnce_, [this] {
        model_ = libraryModel();
        if (!model_) fatalError(QStringLiteral("Unable to get model"));
    });
    return model_;
}

platform::SerialQueue& CoreDataStack::fileDeletionQueue() {
    std::call_once(queueOnce_,
                   [this] { fileDeletionQueue_ = std::make_unique<platform::SerialQueue>(); });
    return *fileDeletionQueue_;
}

const QString& CoreDataStack::fileDeletionQueueLabel() {
    static const QString label =
        QString::fromUtf8(platform::buildinfo::bundleIdentifier) + QStringLiteral(".file-deletion");
    return label;
}

PersistentContainer& CoreDataStack::persistentContainer() {
    try {
        loadPersistentContainer();
    } catch (const platform::StoreError& error) {
        fatalError(common::texts::unresolvedError() + error.message());
    }
    return *container_;
}

void CoreDataStack::loadPersistentContainer(const std::function<bool()>& stopWaiting) {
    // A load that throws leaves the flag unset, so nothing waits on it: a quit that reaches the
    // library while the user reads why it failed finds it unloaded, not locked.
    std::call_once(containerOnce_, [this, &stopWaiting] {
        auto container = std::make_unique<PersistentContainer>(
            QStringLiteral("Lumetra"), managedObjectModel(), storeDirectory_);
        loadWaitingForTheLastWriter(*container, stopWaiting);
        coreData().log("Load store at " +
                       platform::quotedForLog(container->storePath(), platform::logQuoteLength));
        storagekit::setUpToAutomaticallyMergeFromParent(container->viewContext(), true);
        // Met on whichever thread read or wrote the file; logged there, told on the main thread.
        container->viewContext().persistentStore().setTroubleHandler(
            [this](platform::PersistentStore::Trouble trouble, const QString& details) {
                coreData().error(platform::quotedForLog(details, platform::logQuoteLength));
                QMetaObject::invokeMethod(
                    mainThreadReceiver_.get(),
                    [this, trouble, details] {
                        if (troubleHandler_) troubleHandler_(trouble, details);
                    },
                    Qt::QueuedConnection);
            });
        if (settleTimer_)
            QObject::connect(&container->viewContext(),
                             &platform::ManagedObjectContext::objectsDidChange, settleTimer_.get(),
                             [this] { settleTimer_->start(); });
        container_ = std::move(container);
    });
}

QString CoreDataStack::storePath() const {
    return PersistentContainer(QStringLiteral("Lumetra"), nullptr, storeDirectory_).storePath();
}

void CoreDataStack::close(platform::PersistentStore::Closing closing) {
    // Nothing starts a save, a retry or housekeeping from now on.
    saveTimer_.reset();
    housekeepingTimer_.reset();
    waitingTicksTimer_.reset();
    settleTimer_.reset();
    retryTimer_.reset();
    keyboardWatch_.reset();
    housekeepingQueue_->drain();
    // Never opens a library that was not opened.
    if (!container_) return;
    try {
        saveMainContext();
    } catch (const platform::StoreError& error) {
        coreData().error("Could not save changes while closing the store: " +
                         platform::quotedForLog(error.message(), platform::logQuoteLength));
    }
    // The saved deletions trash their PDF files there.
    fileDeletionQueue().drain();
    container_->close(closing);
    coreData().log("Closed the store at " +
                   platform::quotedForLog(container_->storePath(), platform::logQuoteLength));
}

void CoreDataStack::saveMainContext() {
    platform::ManagedObjectContext& context = persistentContainer().viewContext();
    if (!context.hasChanges()) return;
    coreData().log("Saving main context");
    context.save();
}

void CoreDataStack::tick(Tick tick) {
    // Ticks missed meanwhile count once, as the timer would fire once when free again.
    waitingTicks_ |= tick;
    runWaitingTicks();
}

void CoreDataStack::runWaitingTicks() {
    // A tick during a timed save waits for its end, as the save before it has not yet been told.
    if (userIsHeldByModalSession() || persistentContainer().viewContext().isSavingInBackground()) {
        if (!waitingTicksTimer_->isActive()) waitingTicksTimer_->start();
        return;
    }
    waitingTicksTimer_->stop();
    const int ticks = std::exchange(waitingTicks_, 0);
    if (ticks & SaveTick) saveInBackground();
    if (ticks & HousekeepingTick) performHousekeeping();
}

void CoreDataStack::setSaveFailureHandler(std::function<void(const QString&)> failed,
                                          std::function<void()> savedAgain) {
    saveFailureHandler_ = std::move(failed);
    savedAgainHandler_ = std::move(savedAgain);
}

void CoreDataStack::setTroubleHandler(
    std::function<void(platform::PersistentStore::Trouble, const QString&)> handler) {
    troubleHandler_ = std::move(handler);
}

void CoreDataStack::settled() {
    // Never in the middle of typing: the keyboard must have rested as long as the edits.
    if (keyboardWatch_ && keyboardWatch_->typedWithin(settleTimer_->intervalAsDuration())) {
        settleTimer_->start();
        return;
    }
    tick(SaveTick);
}

// The store writes on a thread of its own, so the window answers through the save of a large
// change (every paper dropped on a tag).
void CoreDataStack::saveInBackground() {
    platform::ManagedObjectContext& context = persistentContainer().viewContext();
    if (context.hasChanges()) coreData().log("Saving main context");
    context.saveInBackground([this](std::exception_ptr failure) {
        // Once the stack closes, its own save tries again and tells the outcome.
        if (saveTimer_) saved(failure);
    });
}

void CoreDataStack::saved(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
        if (std::exchange(saveFailing_, false)) {
            if (retryTimer_) retryTimer_->stop();
            coreData().log("Saved the changes that could not be saved before");
            if (savedAgainHandler_) savedAgainHandler_();
        }
    } catch (const platform::StoreError& error) {
        coreData().error("Unable to save core data scheduled timer: " +
                         platform::quotedForLog(error.message(), platform::logQuoteLength));
        // Room may come back at any moment; the two-minute tick would leave the edits in memory
        // that long. A save refused for its data or for damage fails the same way however often
        // it is tried.
        if (retryTimer_ && !error.isTransient())
            retryTimer_->stop();
        else if (retryTimer_ && !retryTimer_->isActive())
            retryTimer_->start();
        // A damaged or replaced library was told of when met, and is never written again.
        if (error.code() == platform::StoreError::Code::Damaged ||
            error.code() == platform::StoreError::Code::Replaced)
            return;
        if (!std::exchange(saveFailing_, true) && saveFailureHandler_)
            saveFailureHandler_(error.message());
    }
}

void CoreDataStack::performHousekeeping() {
    if (isHousekeeping_) {
        coreData().log("Housekeeping already in progress, skipping");
        return;
    }
    isHousekeeping_ = true;
    platform::ManagedObjectContext* viewContext = &persistentContainer().viewContext();
    housekeepingQueue_->async([this, viewContext] {
        coreData().log("Perform housekeeping");
        const auto context = viewContext->newChildContext();
        std::optional<QString> failure;
        context->performAndWait([&] {
            try {
                deleteEmptyTags(*context);
                if (platform::UserDefaults::standard().boolForKey(
                        common::settings::purgeOrphansInBackground()))
                    purgeOrphanedSupplementaries(*context, clock_);
                context->save();
            } catch (const platform::StoreError& error) {
                failure = error.message();
            }
        });
        if (failure)
            coreData().error("Error during housekeeping: " +
                             platform::quotedForLog(*failure, platform::logQuoteLength));
        QMetaObject::invokeMethod(
            mainThreadReceiver_.get(), [this] { isHousekeeping_ = false; }, Qt::QueuedConnection);
    });
}

} // namespace app

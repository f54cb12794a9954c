#pragma once

#include "app/stack/PersistentContainer.h"

#include "platform/store/SerialQueue.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace app {

// How often the stack saves the view context and starts housekeeping, how long the view
// context's edits must have settled (and the keyboard been still) before they are saved, and how
// soon a save that failed for a cause that may pass is tried again.
struct StackTimerPeriods {
    std::chrono::milliseconds save{120'000};
    std::chrono::milliseconds housekeeping{3'600'000};
    std::chrono::milliseconds settle{3'000};
    std::chrono::milliseconds retry{5'000};
};

// The library's store machinery for the life of the process: the model, the container with
// its view context, the serial queue that trashes the files of deleted PDF records, and
// (outside test runs) the two-minute save and the hourly housekeeping timers, and a save a few
// seconds after the view context's edits settle, so a crash or a kill loses at most those
// seconds. While saves fail for a cause that may pass (a full disk, a busy file, an I/O error) they
// are tried again every few seconds, so the edits reach the file soon after there is room; a save
// refused for good (a broken constraint) is told once and tried again only by the next timed save.
// The timers wait while a modal dialog or a menu holds
// the user, and while a timed save is written: a tick that falls in that time runs once when it is
// gone. The timed saves are written off the main thread, so the window answers meanwhile. The
// settling save also waits while the user types.
class CoreDataStack {
public:
    using Clock = std::function<QDateTime()>;
    using TimerPeriods = StackTimerPeriods;

    // The application's stack over $XDG_DATA_HOME/Lumetra; made on first use on the main thread.
    // The program closes it at its end (close); the object itself stays for late callers.
    static CoreDataStack& shared();

    // A stack whose store lies in the folder. Nothing is loaded until first read. Housekeeping
    // reads the time from the clock.
    explicit CoreDataStack(QString storeDirectory = PersistentContainer::defaultDirectoryURL(),
                           Clock clock = &QDateTime::currentDateTime, TimerPeriods periods = {});
    ~CoreDataStack();
    CoreDataStack(const CoreDataStack&) = delete;
    CoreDataStack& operator=(const CoreDataStack&) = delete;

    // Ends the program when the model cannot be made.
    std::shared_ptr<const platform::ManagedObjectModel> managedObjectModel();
    // Serial; the label is the bundle identifier followed by ".file-deletion".
    platform::SerialQueue& fileDeletionQueue();
    static const QString& fileDeletionQueueLabel();
    // First read on the main thread: loads the store (ending the program, after telling the
    // user, when it cannot be opened) and sets up the view context. A library another program
    // holds is waited for a few seconds (an instance that is quitting lets go at its end).
    PersistentContainer& persistentContainer();
    // Loads the store as above unless it is loaded, but throws StoreError when it cannot be
    // opened, for a launch that tells the user itself; a later call tries again. While another
    // program holds the library, `stopWaiting` is asked every tenth of a second: true ends the
    // wait at once, with the StoreError of the lock.
    void loadPersistentContainer(const std::function<bool()>& stopWaiting = {});

    // The library's end, on the main thread, when nothing will use it any more: the timers stop,
    // housekeeping under way and the file deletions are waited for, the view context's changes
    // are saved (a failure is logged), and the store is closed, so SQLite leaves no log beside
    // the file (a hurried close may leave a large one: PersistentStore::Closing). Reads and saves
    // through the view context fail from then on.
    void close(
        platform::PersistentStore::Closing closing = platform::PersistentStore::Closing::Whole);

    // The library file's path, whether it is open or not.
    QString storePath() const;

    // Saves the view context when it has changes; throws StoreError.
    void saveMainContext();
    // Saves the view context's changes as the timed save does: the rows are written in the
    // background while the window answers, and a failure is told and tried again as that save's.
    void saveInBackground();

    // `failed` is told once when the timed saves start failing, with the reason; the changes stay
    // in the view context and every later save tries them again. `savedAgain` is told when a save
    // then succeeds; the next failure is told again.
    void setSaveFailureHandler(std::function<void(const QString& reason)> failed,
                               std::function<void()> savedAgain);

    // Told once of each trouble of the library file, on the main thread, with the store's words:
    // SQLite reports it damaged, a read of it fails otherwise, or it was replaced or removed.
    // Nothing more is written to a damaged or replaced file, and the failed saves are not told
    // apart.
    void setTroubleHandler(
        std::function<void(platform::PersistentStore::Trouble, const QString& details)> handler);

    // Deletes empty tags and, when allowed, retires orphaned further data, on a child context of
    // the view context in the background. Main thread; a call while a run is going is skipped.
    void performHousekeeping();
    bool isHousekeeping() const { return isHousekeeping_; }

private:
    enum Tick { SaveTick = 1, HousekeepingTick = 2 };
    // Runs the tick's action, or keeps it for when no modal dialog or menu holds the user.
    void tick(Tick tick);
    void runWaitingTicks();
    // The timed save has ended, with the error it met, or none.
    void saved(const std::exception_ptr& failure);
    // The view context's edits have settled: they are saved unless the user is typing.
    void settled();

    QString storeDirectory_;
    Clock clock_;
    std::once_flag modelOnce_;
    std::shared_ptr<const platform::ManagedObjectModel> model_;
    std::once_flag queueOnce_;
    std::unique_ptr<platform::SerialQueue> fileDeletionQueue_;
    bool isHousekeeping_ = false;
    std::once_flag containerOnce_;
    std::unique_ptr<PersistentContainer> container_;
    std::unique_ptr<QTimer> saveTimer_;
    std::unique_ptr<QTimer> housekeepingTimer_;
    // Looks again for the end of the modal session or of the timed save while ticks wait.
    std::unique_ptr<QTimer> waitingTicksTimer_;
    int waitingTicks_ = 0;
    std::unique_ptr<QTimer> settleTimer_;
    // Runs while saves fail.
    std::unique_ptr<QTimer> retryTimer_;
    class KeyboardWatch;
    std::unique_ptr<KeyboardWatch> keyboardWatch_;
    std::function<void(const QString&)> saveFailureHandler_;
    std::function<void()> savedAgainHandler_;
    bool saveFailing_ = false;
    std::function<void(platform::PersistentStore::Trouble, const QString&)> troubleHandler_;
    // Receives the end of a housekeeping run on the main thread; a run that ends after the stack
    // is gone posts to nobody.
    std::unique_ptr<QObject> mainThreadReceiver_;
    // Declared last so its destruction waits for a running task before anything it uses goes.
    std::unique_ptr<platform::SerialQueue> housekeepingQueue_;
};

} // namespace app

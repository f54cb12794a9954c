#pragma once

#include "app/shell/QuitDecision.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAction;

namespace platform {
class ManagedObjectContext;
}
namespace storagekit {
class StoreIntegrityReportViewModel;
}

namespace app {

class ApplicationActions;
class AdvancedFindWindowController;
class BackupCommands;

class Debugging;
class HandOverImporter;
class IncomingLinks;
class LibraryIntegrityWindow;
class LibraryWindowPort;
class NotesWindow;
class Paper;
class Tag;
class Opener;
class QuitAlerts;
class SettingsWindow;

// The application object's delegate: made in main() after the application, before any window.
// Making it registers the value transformers and the settings' defaults; it runs the launch
// sequence, takes incoming links, saves when the application stops being active, and makes the
// one decision whether quitting may go ahead, whichever way the quit comes.
// Whether a quit was asked that long work under way must end for: a termination signal not yet
// read, or a quit asked during the work. Any thread.
bool quitAskedDuringWork();

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // What the delegate talks to. The program's own are the library's view context, message
    // boxes, the desktop's applications, the library's hand-over importer, the end of the event
    // loop and the build's version; tests bring their own.
    struct Ports {
        QuitDecision::ContextLookup viewContext;
        std::shared_ptr<QuitAlerts> alerts;
        std::shared_ptr<Opener> opener;
        std::shared_ptr<HandOverImporter> importer;
        std::function<void()> quit;
        std::optional<QString> version;
        std::chrono::milliseconds unattendedSavePatience = QuitDecision::defaultUnattendedPatience;
    };
    static Ports applicationPorts();

    explicit AppDelegate(Ports ports = applicationPorts(), QObject* parent = nullptr);
    ~AppDelegate() override;

    // The settings' defaults, in registration order.
    static QList<std::pair<QString, QVariant>> registeredDefaults();
    // The mark of a test build after the window title: "⍺" for a version holding "a", else "β"
    // for one holding "b", else nothing (case matters).
    static QString badgeText(const std::optional<QString>& version);

    // The library window records itself here once it exists (and clears it when it goes).
    LibraryWindowPort* libraryWindowController() const { return libraryWindowController_; }
    void setLibraryWindowController(LibraryWindowPort* controller);
    // The Debug menu's item in the main menu; it starts hidden.
    void setDebugMenu(QAction* item);

    // Launch: favourites migration, undo manager, badge, purge of stale hand-over captures, and
    // the Debug menu when the build's feature flags allow it.
    void applicationDidFinishLaunching();
    // Links of the application's scheme, from the command line or a later launch.
    void openURLs(const QList<QUrl>& urls);
    // A later launch without links, or the desktop asking to show the application again.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void showLibraryWindow();
    // Saves the view context in the background; a failure is only logged. Not while long work
    // runs under a progress window, which saves at its end, nor while a save in the background is
    // under way.
    void applicationWillResignActive();
    // The decision itself: true quits now, false stays.
    bool applicationShouldTerminate();

    // The ways of quitting. Each asks the decision at most once at a time, and quits through
    // the quit port when it says yes. Asked while long work runs under a progress window, each
    // has the work end soon and goes on once it is over (WorkProgress::askToQuit).
    void terminate(); // the Quit command
    // Closing the library window quits the application: true lets the window close.
    bool libraryWindowShouldClose();
    // The desktop session is ending: false asks the session to cancel. Without interaction
    // nobody can answer, so the library is saved as well as it can be and the answer is yes.
    bool commitData(bool allowsInteraction);
    // SIGTERM, SIGINT or SIGHUP: save without asking, then quit.
    void terminationSignalReceived();

    // The notes window for the papers, titled for the tag when one is given; made on first use
    // and kept, so its toggles and rating filter stay between showings.
    void showNotesWindow(const QList<Paper*>& papers, Tag* tag);

    // The settings window, made on first use and kept; empty until then.
    SettingsWindow* preferencesWindowController() const {
        return preferencesWindowController_.get();
    }

    // The menu commands that belong to no window, and the secondary windows; made on first use.
    ApplicationActions& applicationActions();
    // The Advanced Find window, made on first use and kept; empty until then.
    AdvancedFindWindowController* advancedFindWindowController() const;

    Opener& opener() { return *ports_.opener; }
    Debugging& debugging() { return *debugging_; }
    const QString& badge() const { return badge_; }

public slots:
    // Shows the settings window, making it the first time, and brings it to the front.
    void showPreferencesWindow();
    // The library's backup and restore, from the menu or sent by name from the settings.
    void backupLibrary();
    void restoreLibrary();
    // The "Library Integrity" window, also sent by name from the settings.
    void checkLibrary();
    // Imports an earlier Verbisto library from the store the panel picks: the version-4 format,
    // and the current one.
    void importFromVerbisto();
    void importFromVerbisto6();
    // Shows the Advanced Find window, making it the first time; closing only hides it.
    void showAdvancedFindWindow();

private:
    std::unique_ptr<QWidget> makeNotesWindow();
    std::unique_ptr<QWidget> makeAdvancedFindWindow();
    platform::ManagedObjectContext& viewContext() const { return ports_.viewContext(); }
    IncomingLinks& incomingLinks();
    BackupCommands backupCommands() const;
    void watchApplicationState();
    // Asks the decision unless a quit is already agreed or being decided; true when quitting.
    bool decideAndQuit(bool quitWhenAllowed);
    // While long work runs: the quit is left to run once it is over; true then.
    static bool quitAfterWork(std::function<void()> quit);

    Ports ports_;
    QuitDecision decision_;
    std::unique_ptr<Debugging> debugging_;
    std::unique_ptr<IncomingLinks> incomingLinks_;
    std::unique_ptr<SettingsWindow> preferencesWindowController_;
    std::unique_ptr<ApplicationActions> applicationActions_;
    std::shared_ptr<void> notesLinkTargets_; // hands notes links here while it lives
    LibraryWindowPort* libraryWindowController_ = nullptr;
    QAction* debugMenu_ = nullptr;
    QString badge_;
    bool deciding_ = false;
    bool quitting_ = false;
    bool wasActive_ = false;
};

} // namespace app

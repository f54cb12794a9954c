/*
 * Connects the application's commands, windows, links and shutdown to the objects that carry them
 * out. Outside services come in through the ports, and several helpers are made on first use, with
 * callbacks that look up the library window at the time of the call. Launching must come after the
 * library window and debug menu are set, since both are used there once. Quit requests from the
 * menu, window, session or a signal first wait for long work, then share two flags that prevent a
 * second question or a second save.
 */
#include "app/shell/AppDelegate.h"

#include "app/detail/NotesLinks.h"
#include "app/detail/NotesWindow.h"
#include "app/exchange/BackupCommands.h"
#include "app/exchange/ExchangeCommands.h"
#include "app/exchange/VerbistoChooser.h"
#include "app/exchange/WorkProgress.h"
#include "app/find/AdvancedFindWindowController.h"
#include "app/import/LibraryHandOverImporter.h"
#include "app/settings/SettingsWindow.h"
#include "app/shell/ApplicationActions.h"
#include "app/shell/Debugging.h"
#include "app/shell/DesktopOpener.h"
#include "app/shell/FavouritesMigration.h"
#include "app/shell/IncomingLinks.h"
#include "app/shell/LibraryWindowPort.h"
#include "app/shell/MessageBoxQuitAlerts.h"
#include "app/shell/PaperOpenActions.h"
#include "app/shell/PapersTablePort.h"
#include "app/shell/TerminationSignals.h"
#include "app/stack/CoreDataStack.h"

#include "basekit/Bundle.h"
#include "basekit/IntToStringTransformer.h"
#include "basekit/URLtoStringTransformer.h"
#include "common/HandOver.h"
#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "common/ShellTexts.h"
#include "common/TemplateLiterals.h"
#include "deskkit/ResponderChain.h"
#include "deskkit/WindowHelpers.h"
#include "hostkit/BrowserRequests.h"
#include "hostkit/FeatureFlags.h"
#include "hostkit/NoFocusRingStyle.h"
#include "hostkit/PDFHandlers.h"
#include "hostkit/ValueTransformers.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/LogText.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "platform/text/ValueTransformer.h"
#include "storagekit/Loggers.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

#include <exception>

namespace app {

namespace {

// Hostkit's four, and the foundation's two.
void registerValueTransformers() {
    using platform::ValueTransformer;
    hostkit::registerValueTransformers();
    ValueTransformer::setValueTransformer(std::make_shared<basekit::IntToStringTransformer>(),
                                          basekit::IntToStringTransformer::name());
    ValueTransformer::setValueTransformer(std::make_shared<basekit::URLtoStringTransformer>(),
                                          basekit::URLtoStringTransformer::name());
}

} // namespace

// Long work such as a backup polls this to learn that it should stop; a termination signal and a
// quit request in the progress window count alike.
bool quitAskedDuringWork() {
    return TerminationSignals::pending() || WorkProgress::quitAsked();
}

AppDelegate::Ports AppDelegate::applicationPorts() {
    return Ports{
        []() -> platform::ManagedObjectContext& {
            // The stack is reached when the port is called, not when the ports are put together.
            return CoreDataStack::shared().persistentContainer().viewContext();
        },
        std::make_shared<MessageBoxQuitAlerts>([] { return QApplication::activeWindow(); }),
        std::make_shared<DesktopOpener>(),
        std::make_shared<LibraryHandOverImporter>(),
        [] { QCoreApplication::exit(0); },
        basekit::Bundle::main().releaseVersionNumber(),
    };
}

BackupCommands AppDelegate::backupCommands() const {
    // A new command object is built for each backup or restore, so no state carries over from one
    // to the next.
    return BackupCommands(BackupEnvironment{
        ports_.viewContext,
        {},
        chooseBackupDestination,
        chooseBackupToRestore,
        showBackupAlert,
        [] { return QDateTime::currentDateTime(); },
        [] {
            // Taking the focus away lets an editor that commits on losing it hand over its text
            // before the library is read or replaced.
            if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        },
        showBackupProgress,
        &quitAskedDuringWork,
    });
}

void AppDelegate::backupLibrary() {
    backupCommands().backupLibrary();
}

void AppDelegate::restoreLibrary() {
    backupCommands().restoreLibrary();
}

ApplicationActions& AppDelegate::applicationActions() {
    if (!applicationActions_) {
        // Made on first use. The library window is passed as a function, so a controller set or
        // replaced later is still found.
        applicationActions_ =
            std::make_unique<ApplicationActions>(ApplicationActions::applicationPorts(
                ports_.viewContext, [this] { return libraryWindowController_; }));
        applicationActions_->setAdvancedFindWindowMaker(
            [this] { return makeAdvancedFindWindow(); });
        applicationActions_->setNotesWindow(
            [this] { return makeNotesWindow(); },
            [](QWidget& window, const QList<Paper*>& papers, Tag* tag) {
                // The cast relies on makeNotesWindow() above producing a NotesWindow; the two have
                // to change together.
                static_cast<NotesWindow&>(window).showNotes(papers, tag);
            });
    }
    return *applicationActions_;
}

void AppDelegate::checkLibrary() {
    applicationActions().checkLibrary();
}

void AppDelegate::importFromVerbisto() {
    // The namespace picks the free function; the bare name would find this method. The second
    // argument is the one difference from importFromVerbisto6().
    app::importFromVerbisto(viewContext(), true, [] { return chooseVerbistoStore(); });
}

void AppDelegate::importFromVerbisto6() {
    app::importFromVerbisto(viewContext(), false, [] { return chooseVerbistoStore(); });
}

// The decision is built from the stored ports, so ports_ has to be declared before it: members are
// initialised in order of declaration. The alerts port is dereferenced here and must not be null.
AppDelegate::AppDelegate(Ports ports, QObject* parent)
    : QObject(parent)
    , ports_(std::move(ports))
    , decision_(ports_.viewContext, *ports_.alerts, [this] { return libraryWindowController_; },
                ports_.unattendedSavePatience) {
    registerValueTransformers();
    // Text fields show no focus ring anywhere in the program.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) &&
        !qobject_cast<hostkit::NoFocusRingStyle*>(QApplication::style()))
        QApplication::setStyle(new hostkit::NoFocusRingStyle);
    QVariantMap defaults;
    for (const auto& [key, value] : registeredDefaults())
        defaults.insert(key, value);
    platform::UserDefaults::standard().registerDefaults(defaults);
    debugging_ =
        std::make_unique<Debugging>([this] { return libraryWindowController_; }, ports_.viewContext,
                                    [] { return hostkit::userGuideURL(); });
    // Commands sent by name that no window handles end here.
    deskkit::ResponderChain::setApplicationDelegate(this);
    // Links clicked in any notes view, from the start: web links go to the browser, the
    // application's own straight to its link handler.
    NotesLinks::setTargets({[this](const QUrl& url) { opener().openWebPage(url); },
                            [this](const QUrl& url) { openURLs({url}); }});
    // Holds no object, just a clean-up action: a shared_ptr runs its deleter even for a null
    // pointer. When the last owner lets go, the link targets, which capture this delegate, are
    // cleared.
    notesLinkTargets_ = std::shared_ptr<void>(nullptr, [](void*) { NotesLinks::setTargets({}); });
    // The quit key pressed in a progress window quits as the Quit command, once the work is over.
    WorkProgress::setQuitCommand([this] { terminate(); });
}

AppDelegate::~AppDelegate() {
    // The command set in the constructor captures this object and must not outlive it.
    WorkProgress::setQuitCommand({});
}

void AppDelegate::showNotesWindow(const QList<Paper*>& papers, Tag* tag) {
    applicationActions().showNotesWindow(papers, tag);
}

std::unique_ptr<QWidget> AppDelegate::makeNotesWindow() {
    // The window's Refresh is answered by the library window, which knows what has the focus.
    return std::make_unique<NotesWindow>();
}

void AppDelegate::showPreferencesWindow() {
    // One window is kept for the program's life and placed on screen when first made, so reopening
    // it does not place it again.
    if (!preferencesWindowController_) {
        preferencesWindowController_ = std::make_unique<SettingsWindow>(
            SettingsWindow::Sources{platform::UserDefaults::standard(),
                                    hostkit::PDFHandlers::shared(), ports_.viewContext});
        deskkit::placeOnScreen(*preferencesWindowController_);
    }
    // Showing alone would leave an already open window behind others, so it is also raised and
    // activated.
    preferencesWindowController_->show();
    preferencesWindowController_->raise();
    preferencesWindowController_->activateWindow();
}

void AppDelegate::showAdvancedFindWindow() {
    applicationActions().showAdvancedFindWindow();
}

AdvancedFindWindowController* AppDelegate::advancedFindWindowController() const {
    // Looking for the window does not create anything: without the actions the answer is null. The
    // cast holds because makeAdvancedFindWindow() is the maker handed to them.
    return applicationActions_ ? static_cast<AdvancedFindWindowController*>(
                                     applicationActions_->advancedFindWindow())
                               : nullptr;
}

std::unique_ptr<QWidget> AppDelegate::makeAdvancedFindWindow() {
    AdvancedFindEnvironment environment;
    environment.viewContext = ports_.viewContext;
    environment.defaults = []() -> platform::UserDefaults& {
        return platform::UserDefaults::standard();
    };
    environment.askLabel = &AdvancedFindEnvironment::promptForLabel;
    environment.openPDF = [this](Paper& paper) { openPDF(opener(), paper); };
    return std::make_unique<AdvancedFindWindowController>(std::move(environment));
}

QList<std::pair<QString, QVariant>> AppDelegate::registeredDefaults() {
    namespace keys = common::settings;
    // Both PDF handlers start out as the same program, looked up once.
    const QString preview = hostkit::PDFHandlers::defaultHandlerName();
    return {
        {keys::standardPDFHandler(), preview},
        {keys::alternatePDFHandler(), preview},
        {keys::autoDownload(), true},
        {keys::copyTemplate(), common::templates::defaultClipboardTemplate()},
        {keys::copyAlternateTemplate(), common::templates::alternateClipboardTemplate()},
        {keys::tagCountFilter(), qint64(1)},
        {keys::hideRead(), true},
        {keys::hideRating(), false},
        {keys::hideTagCounts(), false},
        {keys::automaticallySanitiseAbstract(), false},
        {keys::automaticallySanitiseAuthors(), false},
        {keys::importThrottle(), common::settings::defaultImportThrottle},
        {keys::httpRequestHeadOnly(), false},
    };
}

QString AppDelegate::badgeText(const std::optional<QString>& version) {
    // The check is for a lower-case letter anywhere in the version: "2.0a3" gives the alpha badge,
    // "2.0b1" the beta one, and "2.0" or no version an empty text. A version with both letters
    // counts as alpha.
    if (version && version->contains(u'a')) return common::texts::alphaBadge();
    if (version && version->contains(u'b')) return common::texts::betaBadge();
    return {};
}

void AppDelegate::setLibraryWindowController(LibraryWindowPort* controller) {
    libraryWindowController_ = controller;
}

void AppDelegate::setDebugMenu(QAction* item) {
    debugMenu_ = item;
}

void AppDelegate::applicationDidFinishLaunching() {
    migrateClipboardFavourites();

    platform::ManagedObjectContext& context = viewContext();
    // An undo manager already in place is kept, together with whatever it has recorded.
    if (!context.undoManager()) context.setUndoManager(std::make_unique<platform::UndoManager>());

    // No dock to badge here: the library window's title carries the mark.
    badge_ = badgeText(ports_.version);
    // The badge is handed over once, here; setLibraryWindowController() does not pass it on, so a
    // window set later would not receive it.
    if (libraryWindowController_) libraryWindowController_->setBadgeText(badge_);

    ports_.importer->purgeStaleSafariCaptures(common::handover::purgeAgeSeconds);

    const hostkit::FeatureFlags flags(basekit::Distribution::release);
    // The item is only ever made visible here; when the flag is off, its visibility stays as it
    // was set elsewhere.
    if (flags.showDebugMenu && debugMenu_) debugMenu_->setVisible(true);

    watchApplicationState();
}

void AppDelegate::watchApplicationState() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application there is no active state to follow.
    if (!application) return;
    // The starting state is recorded so that the first change has something to be compared with.
    wasActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(application, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                const bool active = state == Qt::ApplicationActive;
                // Only the step out of the active state counts. Going from active to inactive and
                // then to hidden triggers one save attempt, not two.
                if (wasActive_ && !active) applicationWillResignActive();
                wasActive_ = active;
            });
}

IncomingLinks& AppDelegate::incomingLinks() {
    if (!incomingLinks_)
        incomingLinks_ =
            std::make_unique<IncomingLinks>(viewContext(), *ports_.opener, *ports_.importer,
                                            [this] { return libraryWindowController_; });
    return *incomingLinks_;
}

void AppDelegate::openURLs(const QList<QUrl>& urls) {
    incomingLinks().handleIncomingURLs(urls);
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows) showLibraryWindow();
    // True tells the caller that no window was visible and the library window was asked to show;
    // false means nothing was done.
    return !hasVisibleWindows;
}

void AppDelegate::showLibraryWindow() {
    if (libraryWindowController_) libraryWindowController_->showWindow();
}

void AppDelegate::applicationWillResignActive() {
    platform::ManagedObjectContext& context = viewContext();
    // Long work saves at its end (a save now would write it half done), and a save in the
    // background under way would first have to end here: both leave the changes to the saves that
    // follow. Otherwise the changes are written on a thread of their own, as the timed saves are,
    // so the window answers through a large change's save.
    if (WorkProgress::isShowing() || context.isSavingInBackground() || !context.hasChanges())
        return;
    const auto& coreData = storagekit::log::coreData();
    coreData.log("Saving main context");
    context.saveInBackground([&coreData](const std::exception_ptr& failure) {
        try {
            // A null pointer means the save succeeded. Otherwise rethrowing is the way to reach
            // the exception's type and message; the handler below deals with store errors and logs
            // them, with the quoted text limited in length.
            if (failure) std::rethrow_exception(failure);
        } catch (const platform::StoreError& error) {
            coreData.error("Failed to save context: " +
                           platform::quotedForLog(error.message(), platform::logQuoteLength));
        }
    });
}

bool AppDelegate::applicationShouldTerminate() {
    return decision_.shouldTerminate();
}

bool AppDelegate::quitAfterWork(std::function<void()> quit) {
    // False means no work is running and the caller goes on itself. True means the request has
    // been handed to the progress window, and the caller must stop there.
    if (!WorkProgress::isShowing()) return false;
    WorkProgress::askToQuit(std::move(quit));
    return true;
}

void AppDelegate::terminate() {
    // The callback starts this method afresh once the work is over, so the check is repeated and
    // the decision is made on the library as the work left it.
    if (quitAfterWork([this] { terminate(); })) return;
    decideAndQuit(true);
}

bool AppDelegate::libraryWindowShouldClose() {
    // The window stays open during work. The deferred request is a full quit, not just a close, as
    // closing this window ends the program.
    if (quitAfterWork([this] { terminate(); })) return false;
    return decideAndQuit(true);
}

bool AppDelegate::commitData(bool allowsInteraction) {
    // The work ends soon, and then the library is saved and the program quits; the session is
    // not held meanwhile.
    if (quitAfterWork([this, allowsInteraction] {
            // The deferred request keeps the session's terms: with interaction allowed the usual
            // question may be put, without it the library is saved unattended.
            allowsInteraction ? terminate() : terminationSignalReceived();
        }))
        return true;
    // The session ends the process itself once every application has answered.
    if (allowsInteraction) return decideAndQuit(false);
    // No question can be put here, so the library is saved without one. The flag keeps a repeated
    // session request, or a signal after it, from saving again.
    if (!quitting_) {
        quitting_ = true;
        decision_.saveUnattended();
    }
    return true;
}

bool AppDelegate::decideAndQuit(bool quitWhenAllowed) {
    // Once quitting is settled, further requests are granted without asking again and without a
    // second call of the quit port.
    if (quitting_) return true;
    // A second request while an alert of the first is open waits for that answer.
    if (deciding_) return false;
    deciding_ = true;
    const bool quits = applicationShouldTerminate();
    deciding_ = false;
    // A refusal leaves quitting_ false, so the next request asks anew.
    if (!quits) return false;
    // Set before the quit port is called, so that a close request arriving while the program quits
    // gets through at the top of this method.
    quitting_ = true;
    if (quitWhenAllowed && ports_.quit) ports_.quit();
    return true;
}

void AppDelegate::terminationSignalReceived() {
    if (quitAfterWork([this] { terminationSignalReceived(); })) return;
    // A signal never asks. If the session request has already saved, the save is skipped but the
    // quit port is still called, because commitData() leaves ending the process to the session.
    if (!quitting_) {
        quitting_ = true;
        decision_.saveUnattended();
    }
    if (ports_.quit) ports_.quit();
}

} // namespace app

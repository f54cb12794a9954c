#include "app/shell/AppDelegate.h"
#include "app/shell/Application.h"
#include "app/shell/CommandLine.h"
#include "app/shell/Debugging.h"
#include "app/shell/LibraryLaunch.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SaveFailureAlert.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/TerminationSignals.h"
#include "app/stack/CoreDataStack.h"
#include "app/window/LibraryViewController.h"
#include "app/window/LibraryWindowController.h"
#include "basekit/Bundle.h"
#include "common/NotesTexts.h"
#include "common/SavingTexts.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSessionManager>

#include <utility>

namespace {

// Saves and closes the library once: when asked, or when it is destroyed unasked. Made a
// thread_local object of the main thread, it is destroyed when exit() is called there, before
// any static object (C++ orders exit() so), and the close finds everything it uses in place.
// Hurried once a signal or the session's end asked the quit: a large log is left for the next
// opening rather than hold the end.
class LibraryCloser {
public:
    LibraryCloser() = default;
    LibraryCloser(const LibraryCloser&) = delete;
    LibraryCloser& operator=(const LibraryCloser&) = delete;
    ~LibraryCloser() { close(); }

    void hurry() { closing_ = platform::PersistentStore::Closing::Hurried; }
    void close() {
        if (!std::exchange(closed_, true)) app::CoreDataStack::shared().close(closing_);
    }

private:
    bool closed_ = false;
    platform::PersistentStore::Closing closing_ = platform::PersistentStore::Closing::Whole;
};

} // namespace

int main(int argc, char* argv[]) {
    // Answered on the terminal: no display, window or library is needed.
    if (const std::optional<int> code = app::answerInformationRequest(argc, argv, stdout))
        return *code;
    app::Application application(argc, argv);
    const auto& bundle = basekit::Bundle::main();
    QApplication::setApplicationName(bundle.applicationName().value_or(QStringLiteral("Lumetra")));
    QApplication::setApplicationVersion(bundle.releaseVersionNumber().value_or(QString()));
    QApplication::setDesktopFileName(QStringLiteral("lumetra"));

    // Beyond those two the program takes no options: its arguments are links, and a running
    // instance takes them. A launch never opens the library beside a running instance.
    const QStringList arguments = QApplication::arguments().mid(1);
    app::SingleInstance instance;
    const app::SingleInstance::Role role = instance.start(arguments);
    if (role == app::SingleInstance::Role::Forwarded) return 0;
    if (role == app::SingleInstance::Role::Unanswered) {
        QMessageBox alert(QMessageBox::Warning, QStringLiteral("Lumetra"),
                          common::texts::runningInstanceDoesNotRespond(), QMessageBox::Ok);
        alert.setInformativeText(common::texts::nothingWasOpened());
        alert.exec();
        return 1;
    }

    app::alertOnLibraryTrouble(app::CoreDataStack::shared());
    app::alertOnUnhandledStoreErrors(application);
    // Caught before the library is opened: a launch that cannot open it ends at once on a
    // signal, even while it tells the user why.
    app::TerminationSignals terminationSignals;
    if (!app::openLibraryAtLaunch(app::CoreDataStack::shared(), instance, terminationSignals))
        return 1;
    // However the event loop ends (Quit, a signal, the session's end), once the windows and the
    // delegate made below are gone the library is saved and closed: SQLite leaves no log. Qt's
    // X11 plugin ends the process with exit() from inside the event loop when it loses the
    // display: that way out closes the library as well.
    thread_local LibraryCloser libraryCloser;
    const auto closeLibrary = qScopeGuard([] { libraryCloser.close(); });
    app::alertWhileSavesFail(app::CoreDataStack::shared());

    app::AppDelegate delegate;
    QObject::connect(&terminationSignals, &app::TerminationSignals::received, &delegate,
                     [&delegate](int) {
                         libraryCloser.hurry();
                         delegate.terminationSignalReceived();
                     });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate](QSessionManager& session) {
                         libraryCloser.hurry();
                         if (delegate.commitData(session.allowsInteraction()))
                             session.release();
                         else
                             session.cancel();
                     });

    app::MainWindow window;
    delegate.setLibraryWindowController(&window);
    window.setOpener(delegate.opener());
    delegate.setDebugMenu(window.debugMenu()->menuAction());
    window.setCloseHandler([&delegate] { return delegate.libraryWindowShouldClose(); });
    QObject::connect(window.quitAction(), &QAction::triggered, &delegate,
                     [&delegate] { delegate.terminate(); });
    app::Debugging& debugging = delegate.debugging();
    QObject::connect(window.refreshLibraryViewAction(), &QAction::triggered, &delegate,
                     [&debugging] { debugging.refreshLibraryView(); });
    QObject::connect(window.addDummyPDFAction(), &QAction::triggered, &delegate,
                     [&debugging] { debugging.addDummyPDF(); });
    QObject::connect(window.createOrphanSupplementaryAction(), &QAction::triggered, &delegate,
                     [&debugging] { debugging.createOrphanSupplementary(); });
    window.connectApplication(delegate);
    window.show();
    // Over a damaged library the set-up would only hide the alert that tells of the damage.
    if (!app::CoreDataStack::shared()
             .persistentContainer()
             .viewContext()
             .persistentStore()
             .isDamaged())
        window.controller().libraryViewController()->runFirstLaunchSetupIfNeeded();

    delegate.applicationDidFinishLaunching();

    QObject::connect(&instance, &app::SingleInstance::linksReceived, &delegate,
                     &app::AppDelegate::openURLs);
    QObject::connect(&instance, &app::SingleInstance::reopenRequested, &delegate,
                     &app::AppDelegate::showLibraryWindow);
    if (role == app::SingleInstance::Role::First)
        instance.setReady();
    else // no instance can listen here: this one takes its own links
        delegate.openURLs(app::SingleInstance::acceptedLinks(arguments));

    const int code = application.exec();
    delegate.setLibraryWindowController(nullptr);
    return code;
}

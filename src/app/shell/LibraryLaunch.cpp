/*
 * Loads the library's persistent container and turns a store error into an alert and a false
 * result. A termination signal reaches this code in two ways: through a flag polled while the load
 * waits, and through the alert's own connection once its event loop runs. Only a StoreError is
 * handled here; an exception of another type passes on to the caller.
 */
#include "app/shell/LibraryLaunch.h"

#include "app/shell/SingleInstance.h"
#include "app/shell/TerminationSignals.h"
#include "app/stack/CoreDataStack.h"

#include "common/SavingTexts.h"
#include "deskkit/Alerts.h"
#include "platform/store/StoreError.h"
#include "storagekit/Loggers.h"

#include <QGuiApplication>
#include <QScopeGuard>

namespace app {

namespace {

// Only the text for a damaged library takes the path. The caller adds the error's own message
// below, so codes without a case of their own still tell the user the reason.
QString whatToDo(const platform::StoreError& error, const QString& path) {
    switch (error.code()) {
    case platform::StoreError::Code::Damaged:
        return common::texts::libraryNotOpenedDamaged().arg(path);
    case platform::StoreError::Code::Locked:
        return common::texts::libraryNotOpenedInUse();
    case platform::StoreError::Code::NewerVersion:
        return common::texts::libraryNotOpenedNewer();
    default:
        return common::texts::libraryNotOpenedOtherInformation();
    }
}

} // namespace

bool openLibraryAtLaunch(CoreDataStack& stack, SingleInstance& instance,
                         TerminationSignals& termination) {
    // The wait for an instance that is quitting keeps the event loop from running, so it looks
    // for a termination signal itself; the socket of the single instance is not answered
    // meanwhile, since links taken by a launch that then gives up would be lost.
    bool terminated = false;
    const QMetaObject::Connection caught = QObject::connect(
        &termination, &TerminationSignals::received, &termination, [&terminated] {
            terminated = true;
        });
    // The slot writes to a local variable by reference, so the connection has to end on every way
    // out of this function. The guard is declared after the flag and therefore runs before the
    // flag goes.
    const auto forget = qScopeGuard([&caught] { QObject::disconnect(caught); });
    try {
        // The callback reads the pipe itself and then reports the flag, which the connection above
        // sets; that connection must be in place before the load starts.
        stack.loadPersistentContainer([&] {
            termination.readPipe();
            return terminated;
        });
        return true;
    } catch (const platform::StoreError& error) {
        // Comes before the alert, because exec() runs an event loop for as long as the alert
        // stands.
        instance.withdraw();
        if (terminated) {
            storagekit::log::coreData().log("A termination signal ended the wait for the library");
            return false;
        }
        storagekit::log::coreData().fault(
            "Cannot open the library: " +
            platform::quotedForLog(error.message(), platform::logQuoteLength));
        const auto alert =
            deskkit::makeInfoAlert(common::texts::libraryNotOpened(),
                                   whatToDo(error, stack.storePath()) + QStringLiteral("\n\n") +
                                       common::texts::saveFailureReason().arg(error.message()));
        alert->setWindowTitle(QStringLiteral("Lumetra"));
        alert->setIcon(QMessageBox::Critical);
        QMessageBox* box = alert.get();
        // The box is the context object of both connections, so they end with it and the raw
        // pointer is not used afterwards.
        QObject::connect(&termination, &TerminationSignals::received, box,
                         [box](int) { box->reject(); });
        QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, box,
                         [box] { box->reject(); });
        alert->exec();
        return false;
    }
}

} // namespace app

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
    const auto forget = qScopeGuard([&caught] { QObject::disconnect(caught); });
    try {
        stack.loadPersistentContainer([&] {
            termination.readPipe();
            return terminated;
        });
        return true;
    } catch (const platform::StoreError& error) {
        instance.withdraw();
        if (terminated) {
            storagekit::log::coreData().logPublic(
                QStringLiteral("A termination signal ended the wait for the library"));
            return false;
        }
        const QString text = common::texts::unresolvedError() + error.message();
        storagekit::log::coreData().faultPublic(text);
        const auto alert = deskkit::makeInfoAlert(text);
        alert->setWindowTitle(QStringLiteral("Lumetra"));
        alert->setIcon(QMessageBox::Critical);
        QMessageBox* box = alert.get();
        QObject::connect(&termination, &TerminationSignals::received, box,
                         [box](int) { box->reject(); });
        QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, box,
                         [box] { box->reject(); });
        alert->exec();
        return false;
    }
}

} // namespace app

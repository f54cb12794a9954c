#include "app/shell/LibraryLaunch.h"

#include "app/shell/SingleInstance.h"
#include "app/shell/TerminationSignals.h"
#include "app/stack/CoreDataStack.h"

#include "common/SavingTexts.h"
#include "deskkit/Alerts.h"
#include "platform/store/StoreError.h"
#include "storagekit/Loggers.h"

#include <QGuiApplication>

namespace app {

bool openLibraryAtLaunch(CoreDataStack& stack, SingleInstance& instance,
                         TerminationSignals& termination) {
    try {
        stack.loadPersistentContainer();
        return true;
    } catch (const platform::StoreError& error) {
        instance.withdraw();
        const QString text = common::texts::unresolvedError() + error.message();
        storagekit::log::coreData().fault(platform::quotedForLog(text, platform::logQuoteLength));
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

#include "app/shell/SaveFailureAlert.h"

#include "app/stack/CoreDataStack.h"

#include "common/SavingTexts.h"
#include "deskkit/Alerts.h"

#include <QApplication>
#include <QPointer>

#include <memory>

namespace app {

QMessageBox* showSaveFailureAlert(const QString& reason) {
    QMessageBox* alert = deskkit::makeInfoAlert(common::texts::changesNotSaved()).release();
    alert->setParent(QApplication::activeWindow(), alert->windowFlags());
    alert->setWindowTitle(QStringLiteral("Lumetra"));
    alert->setIcon(QMessageBox::Warning);
    // The reason names files and values that came from outside.
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(common::texts::changesNotSavedInformation() + QStringLiteral("\n\n") +
                              common::texts::saveFailureReason().arg(reason));
    // Not modal: saves wait while a modal window is open, and these must go on being tried.
    alert->setWindowModality(Qt::NonModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->show();
    return alert;
}

void alertWhileSavesFail(CoreDataStack& stack) {
    // Empty once the user has closed it.
    auto shown = std::make_shared<QPointer<QMessageBox>>();
    stack.setSaveFailureHandler(
        [shown](const QString& reason) { *shown = showSaveFailureAlert(reason); },
        [shown] {
            if (*shown) (*shown)->close();
        });
}

} // namespace app

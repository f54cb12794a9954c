#include "app/shell/SaveFailureAlert.h"

#include "common/SavingTexts.h"
#include "deskkit/Alerts.h"

#include <QApplication>

namespace app {

QMessageBox* showSaveFailureAlert(const QString& reason) {
    // The reason names files and values that came from outside.
    QMessageBox* alert = deskkit::makeInfoAlert(common::texts::changesNotSaved(),
                                                common::texts::changesNotSavedInformation() +
                                                    QStringLiteral("\n\n") +
                                                    common::texts::saveFailureReason().arg(reason))
                             .release();
    alert->setParent(QApplication::activeWindow(), alert->windowFlags());
    alert->setWindowTitle(QStringLiteral("Lumetra"));
    alert->setIcon(QMessageBox::Warning);
    // Not modal: saves wait while a modal window is open, and these must go on being tried.
    alert->setWindowModality(Qt::NonModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->show();
    return alert;
}

} // namespace app

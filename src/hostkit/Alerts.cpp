#include "hostkit/Alerts.h"

#include "basekit/StringHelpers.h"
#include "deskkit/Alerts.h"

#include <QPushButton>

namespace hostkit {

std::unique_ptr<QMessageBox> removeItemsAlert(const QString& singular, const QString& plural,
                                              qsizetype itemCount) {
    auto alert = std::make_unique<QMessageBox>();
    const QString noun = (itemCount == 1 ? singular : plural).toLower();
    deskkit::setAlertTexts(
        *alert, QStringLiteral("Delete ") + basekit::capitalized(plural),
        QStringLiteral("Are you sure you want to delete %1 %2 from your library?\n\nThis can not "
                       "be undone.")
            .arg(itemCount)
            .arg(noun));
    deskkit::addDeleteButton(*alert);
    alert->setEscapeButton(
        deskkit::addButton(*alert, QStringLiteral("Cancel"), QMessageBox::RejectRole));
    return alert;
}

std::unique_ptr<QMessageBox> failedExportAlert(const QString& name,
                                               const QString& errorDescription) {
    auto alert = std::make_unique<QMessageBox>();
    // The name is the paper's title, shown as written.
    deskkit::setAlertTexts(*alert, QStringLiteral("Failed PDF Export"),
                           name + QStringLiteral("\n\n") + errorDescription);
    deskkit::addButton(*alert, QStringLiteral("Dismiss"), QMessageBox::AcceptRole);
    return alert;
}

} // namespace hostkit

/*
 * Builds the confirmation box for a deletion without showing it.
 */
#include "hostkit/Alerts.h"

#include "basekit/StringHelpers.h"
#include "deskkit/Alerts.h"

#include <QPushButton>

namespace hostkit {

std::unique_ptr<QMessageBox> removeItemsAlert(const QString& singular, const QString& plural,
                                              qsizetype itemCount) {
    auto alert = std::make_unique<QMessageBox>();
    // The count picks the noun only in the question; the title keeps the plural, so one item still
    // reads "Delete Papers".
    const QString noun = (itemCount == 1 ? singular : plural).toLower();
    deskkit::setAlertTexts(
        *alert, QStringLiteral("Delete ") + basekit::capitalized(plural),
        QStringLiteral("Are you sure you want to delete %1 %2 from your library?\n\nThis can not "
                       "be undone.")
            .arg(basekit::countText(itemCount), noun));
    deskkit::addDeleteButton(*alert);
    // Naming the escape button makes the Escape key answer Cancel.
    alert->setEscapeButton(
        deskkit::addButton(*alert, QStringLiteral("Cancel"), QMessageBox::RejectRole));
    return alert;
}

} // namespace hostkit

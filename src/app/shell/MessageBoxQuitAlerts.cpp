#include "app/shell/MessageBoxQuitAlerts.h"

#include "common/DesktopTexts.h"
#include "common/ShellTexts.h"
#include "deskkit/Alerts.h"

#include <QMessageBox>
#include <QPushButton>

namespace app {

MessageBoxQuitAlerts::MessageBoxQuitAlerts(std::function<QWidget*()> parent)
    : parent_(std::move(parent)) {}

QWidget* MessageBoxQuitAlerts::parentWidget() const {
    return parent_ ? parent_() : nullptr;
}

bool MessageBoxQuitAlerts::presentError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Lumetra"), QString(), QMessageBox::Ok,
                    parentWidget());
    deskkit::setAlertTexts(box, message);
    box.exec();
    // A message box offers no way to resolve the failure.
    return false;
}

bool MessageBoxQuitAlerts::confirmQuitAnyway() {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Lumetra"),
                    common::texts::couldNotSaveWhileQuitting(), QMessageBox::NoButton,
                    parentWidget());
    box.setInformativeText(common::texts::quittingLosesChanges());
    QPushButton* quit = box.addButton(common::texts::quitAnyway(), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(common::texts::cancel(), QMessageBox::RejectRole);
    box.setDefaultButton(quit);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() != cancel;
}

} // namespace app

/*
 * Asks in a modal message box whether to quit although saving failed, and turns the pressed button
 * into a yes or no. The parent window is looked up anew for each question, so no window pointer is
 * kept between questions.
 */
#include "app/shell/MessageBoxQuitAlerts.h"

#include "common/DesktopTexts.h"
#include "common/SavingTexts.h"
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

bool MessageBoxQuitAlerts::confirmQuitAnyway(const QString& reason) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Lumetra"), QString(),
                    QMessageBox::NoButton, parentWidget());
    // The reason names files and values that came from outside.
    deskkit::setAlertTexts(box, common::texts::couldNotSaveWhileQuitting(),
                           common::texts::quittingLosesChanges() + QStringLiteral("\n\n") +
                               common::texts::saveFailureReason().arg(reason));
    // The first button added is the default one.
    QPushButton* cancel = deskkit::addButton(box, common::texts::cancel(), QMessageBox::RejectRole);
    deskkit::addButton(box, common::texts::quitAnyway(), QMessageBox::AcceptRole);
    box.setEscapeButton(cancel);
    box.exec();
    // Escape and closing the box count as a click on the escape button, which is Cancel, so both
    // answer false. Nothing but a press on the other button gives true.
    return box.clickedButton() != cancel;
}

} // namespace app

#include "deskkit/Alerts.h"

#include <QPushButton>

namespace deskkit {

std::unique_ptr<QMessageBox> makeInfoAlert(const QString& message,
                                           const std::optional<QString>& information) {
    auto alert = std::make_unique<QMessageBox>();
    alert->setText(message);
    if (information) alert->setInformativeText(*information);
    addButton(*alert, QStringLiteral("OK"), QMessageBox::AcceptRole);
    return alert;
}

void showModalInfoAlert(const QString& message, const std::optional<QString>& information) {
    makeInfoAlert(message, information)->exec();
}

QPushButton* addButton(QMessageBox& alert, const QString& title, QMessageBox::ButtonRole role) {
    const bool first = alert.buttons().isEmpty();
    QPushButton* button = alert.addButton(title, role);
    if (first) alert.setDefaultButton(button);
    return button;
}

QPushButton* addDeleteButton(QMessageBox& alert) {
    return addButton(alert, QStringLiteral("Delete"), QMessageBox::DestructiveRole);
}

} // namespace deskkit

#include "deskkit/Alerts.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

namespace deskkit {

namespace {

constexpr int minimumAlertWidth = 360;

// Wide enough for the window manager to show the application's name in the title bar; a message
// box otherwise shrinks to its shortest text. Qt builds the box's layout anew whenever its icon
// changes, so this comes after the icon.
void keepMinimumWidth(QMessageBox& alert) {
    if (auto* grid = qobject_cast<QGridLayout*>(alert.layout()))
        grid->addItem(
            new QSpacerItem(minimumAlertWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

void setAlertTexts(QMessageBox& alert, const QString& message,
                   const std::optional<QString>& information,
                   const std::optional<QString>& details) {
    alert.setTextFormat(Qt::PlainText);
    alert.setText(message);
    // The box's format reaches only the message. Qt makes the informative label when it first
    // gets a text, and parses that text in the format it guesses: the label is made with a text
    // that holds no markup and made plain before it is given the real one.
    const QString informative = information.value_or(QString());
    if (!informative.isEmpty()) {
        alert.setInformativeText(QStringLiteral(" "));
        for (QLabel* label :
             alert.findChildren<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    alert.setInformativeText(informative);
    // Qt shows the detailed text in a plain-text editor.
    alert.setDetailedText(details.value_or(QString()));
}

std::unique_ptr<QMessageBox> makeInfoAlert(const QString& message,
                                           const std::optional<QString>& information) {
    auto alert = std::make_unique<QMessageBox>();
    setAlertTexts(*alert, message, information);
    addButton(*alert, QStringLiteral("OK"), QMessageBox::AcceptRole);
    keepMinimumWidth(*alert);
    return alert;
}

namespace {

QMessageBox* showOutcomeAlert(const QString& message, const std::optional<QString>& information,
                              QMessageBox::Icon icon) {
    static QList<QPointer<QMessageBox>> shown;
    shown.removeIf([](const QPointer<QMessageBox>& alert) { return !alert; });
    // The one already open comes to the front: left behind another window, it would make the
    // repeated action look as if it did nothing. What it told before is no longer the news.
    for (const QPointer<QMessageBox>& alert : shown)
        if (alert->isVisible() && alert->text() == message) {
            setAlertTexts(*alert, message, information);
            keepMinimumWidth(*alert); // new texts lay the box out again
            alert->raise();
            alert->activateWindow();
            return alert;
        }
    QMessageBox* alert = makeInfoAlert(message, information).release();
    // Owned by the window the user works in, and so kept above it: a window manager puts a new
    // window that no click of the user's brought below the one the user is busy in. Never by
    // another alert or a modal dialog (a file chooser), which would take it along when closed.
    QWidget* owner = QApplication::activeWindow();
    while (owner && (qobject_cast<QMessageBox*>(owner) || owner->isModal()))
        owner = owner->parentWidget();
    if (owner) alert->setParent(owner, alert->windowFlags());
    alert->setIcon(icon);
    keepMinimumWidth(*alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: it waits for the user without holding up the work that found the outcome.
    alert->setWindowModality(Qt::NonModal);
    // Over a modal window that is open (a file chooser), the alert is that window's transient
    // all the same: the window manager keeps it above, and it answers while that window waits,
    // where it would otherwise show only once the modal window is closed.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        alert->winId();
        alert->windowHandle()->setTransientParent(modal->windowHandle());
    }
    alert->show();
    shown.append(alert);
    return alert;
}

} // namespace

QMessageBox* showInfoAlert(const QString& message, const std::optional<QString>& information) {
    return showOutcomeAlert(message, information, QMessageBox::Information);
}

QMessageBox* showFailureAlert(const QString& message, const std::optional<QString>& information) {
    return showOutcomeAlert(message, information, QMessageBox::Warning);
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

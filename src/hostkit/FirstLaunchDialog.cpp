/*
 * Holds the user in a modal setup window until the storage view reports a choice. Its signal sets
 * chosen_, the flag that both ways out, reject() and closeEvent(), check.
 */
#include "hostkit/FirstLaunchDialog.h"

#include "common/DesktopTexts.h"

#include <QCloseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace hostkit {

FirstLaunchDialog::FirstLaunchDialog(FirstLaunchView::FolderChooser chooser, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , view_(new FirstLaunchView(std::move(chooser), this)) {
    setWindowTitle(common::texts::setupWindowTitle());
    setModal(true);
    setFixedSize(400, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    connect(view_, &FirstLaunchView::locationChosen, this, [this] {
        // Set before accept(), so that a close or reject from here on is let through.
        chosen_ = true;
        accept();
    });
}

// Escape lands here: the user has to choose.
void FirstLaunchDialog::reject() {
    if (chosen_) QDialog::reject();
}

void FirstLaunchDialog::closeEvent(QCloseEvent* event) {
    if (chosen_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void FirstLaunchDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (centred_ || !screen()) return;
    centred_ = true;
    // On a 1920 by 1080 area at the origin: (959, 539) - (199, 199) puts the corner at (760, 340).
    move(screen()->availableGeometry().center() - rect().center());
}

} // namespace hostkit

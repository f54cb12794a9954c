#include "app/integrity/LibraryIntegrityWindow.h"

#include "storagekit/StoreIntegrityReportView.h"

#include "common/SettingsKeys.h"
#include "deskkit/WindowHelpers.h"
#include "platform/defaults/UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace app {

LibraryIntegrityWindow::LibraryIntegrityWindow(storagekit::StoreIntegrityReportViewModel& viewModel,
                                               QWidget* parent)
    : QWidget(parent, Qt::Window)
    , viewModel_(viewModel) {
    setWindowTitle(tr("Library Integrity"));
    setMinimumSize(460, 420);
    setMaximumSize(640, 620);
    deskkit::closeOnCtrlW(*this);
    if (const auto frame = platform::UserDefaults::standard().data(
            common::settings::libraryIntegrityWindowFrame());
        !frame || !restoreGeometry(*frame)) {
        resize(500, 480);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new storagekit::StoreIntegrityReportView(viewModel_, this));
}

void LibraryIntegrityWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    saveFrame();
}

void LibraryIntegrityWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    saveFrame();
}

void LibraryIntegrityWindow::saveFrame() {
    // Only a frame the user can see is worth keeping.
    if (isVisible())
        platform::UserDefaults::standard().set(common::settings::libraryIntegrityWindowFrame(),
                                               saveGeometry());
}

void LibraryIntegrityWindow::showAgain() {
    viewModel_.refresh();
    show();
    raise();
    activateWindow();
}

} // namespace app

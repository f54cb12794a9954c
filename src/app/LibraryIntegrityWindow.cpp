/*
 * Wraps the integrity report view in a window of bounded size. The model is held by reference, so
 * it must outlive the window.
 */
#include "app/LibraryIntegrityWindow.h"

#include "storagekit/StoreIntegrityReportView.h"

#include <QVBoxLayout>

namespace app {

LibraryIntegrityWindow::LibraryIntegrityWindow(storagekit::StoreIntegrityReportViewModel& viewModel,
                                               QWidget* parent)
    : QWidget(parent, Qt::Window)
    , viewModel_(viewModel) {
    setWindowTitle(tr("Library Integrity"));
    setMinimumSize(460, 420);
    setMaximumSize(640, 620);
    resize(500, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new storagekit::StoreIntegrityReportView(viewModel_, this));
}

// Refreshes the model before showing, then raises and activates the window in case it is already
// open behind others.
void LibraryIntegrityWindow::showAgain() {
    viewModel_.refresh();
    show();
    raise();
    activateWindow();
}

} // namespace app

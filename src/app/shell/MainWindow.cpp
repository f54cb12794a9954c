#include "app/shell/MainWindow.h"

#include "app/stack/CoreDataStack.h"

#include "platform/store/StoreError.h"

#include <QCloseEvent>
#include <QMessageBox>

namespace app {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Lumetra"));
    resize(1100, 700);
    // The window's controllers work on the view context: the library opens with the window.
    CoreDataStack::shared().persistentContainer();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    try {
        CoreDataStack::shared().saveMainContext();
    } catch (const platform::StoreError& error) {
        const auto answer = QMessageBox::warning(
            this, tr("Unable to save the library"),
            error.message() + QStringLiteral("\n\n") + tr("Quit without saving?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

} // namespace app

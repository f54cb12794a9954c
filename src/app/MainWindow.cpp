/*
 * Sets the library window's title and its starting size.
 */
#include "app/MainWindow.h"

namespace app {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Lumetra"));
    resize(1100, 700);
}

} // namespace app

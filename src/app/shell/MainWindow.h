#pragma once

#include <QMainWindow>

namespace app {

// The library window.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

protected:
    // Quitting writes the library first; when that fails the user decides whether to quit.
    void closeEvent(QCloseEvent* event) override;
};

} // namespace app

#pragma once

#include <QMainWindow>

namespace app {

// The library window.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace app

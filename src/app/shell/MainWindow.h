#pragma once

#include "app/shell/LibraryWindowPort.h"

#include <QMainWindow>

#include <functional>

class QAction;
class QMenu;

namespace app {

// The library window. Closing it quits the application, so the close asks the quit decision
// first (through the close handler).
class MainWindow : public QMainWindow, public LibraryWindowPort {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Answers whether the window may close; without one it closes.
    void setCloseHandler(std::function<bool()> handler) { closeHandler_ = std::move(handler); }

    QAction* quitAction() const { return quitAction_; }
    QMenu* debugMenu() const { return debugMenu_; }
    QAction* refreshLibraryViewAction() const { return refreshLibraryView_; }
    QAction* addDummyPDFAction() const { return addDummyPDF_; }
    QAction* createOrphanSupplementaryAction() const { return createOrphanSupplementary_; }

    void select(Paper& paper) override;
    void showWindow() override;
    void setBadgeText(const QString& badge) override;
    void endEditing() override;
    // The papers table is not part of this window yet.
    PapersTablePort* papersTable() override { return nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> closeHandler_;
    QAction* quitAction_ = nullptr;
    QMenu* debugMenu_ = nullptr;
    QAction* refreshLibraryView_ = nullptr;
    QAction* addDummyPDF_ = nullptr;
    QAction* createOrphanSupplementary_ = nullptr;
};

} // namespace app

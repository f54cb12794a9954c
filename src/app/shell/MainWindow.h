#pragma once

#include "app/shell/LibraryWindowPort.h"
#include "app/shell/PapersTablePort.h"

#include <QMainWindow>

#include <functional>

class QAction;
class QMenu;

namespace app {

class LibraryWindowController;
class Opener;

// The library window: its controller fills it with the toolbar, the split view and the papers
// table. Closing it quits the application, so the close asks the quit decision first (through
// the close handler).
class MainWindow : public QMainWindow, public LibraryWindowPort, public PapersTablePort {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    LibraryWindowController& controller() { return *controller_; }
    // Return and double-click in the papers table open the papers' PDFs through it.
    void setOpener(Opener& opener);

    // Answers whether the window may close; without one it closes.
    void setCloseHandler(std::function<bool()> handler) { closeHandler_ = std::move(handler); }

    QAction* quitAction() const { return quitAction_; }
    QAction* advancedFindAction() const { return advancedFind_; }
    QMenu* debugMenu() const { return debugMenu_; }
    QAction* refreshLibraryViewAction() const { return refreshLibraryView_; }
    QAction* addDummyPDFAction() const { return addDummyPDF_; }
    QAction* createOrphanSupplementaryAction() const { return createOrphanSupplementary_; }

    void select(Paper& paper) override;
    void showWindow() override;
    void setBadgeText(const QString& badge) override;
    void endEditing() override;
    PapersTablePort* papersTable() override { return this; }

    void updateTags() override;
    void rearrangeObjects() override;
    void reloadData() override;
    std::optional<QList<Paper*>> selectedPapers() const override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> closeHandler_;
    LibraryWindowController* controller_ = nullptr;
    QAction* quitAction_ = nullptr;
    QMenu* debugMenu_ = nullptr;
    QAction* refreshLibraryView_ = nullptr;
    QAction* addDummyPDF_ = nullptr;
    QAction* createOrphanSupplementary_ = nullptr;
    QAction* advancedFind_ = nullptr;
};

} // namespace app

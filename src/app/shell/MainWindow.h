#pragma once

#include "app/shell/LibraryWindowPort.h"
#include "app/shell/PapersTablePort.h"

#include <QMainWindow>

#include <functional>

class QAction;
class QMenu;

namespace app {

class AppDelegate;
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
    // Return and double-click in the papers table open the papers' PDFs through it, and the
    // journal buttons open their pages through it.
    void setOpener(Opener& opener);
    // The menu commands of the application: windows, import, duplicates, backup and help.
    void connectApplication(AppDelegate& delegate);
    // Export as JSON of the whole library, the table's rows or its selection.
    void exportAsJSON();

    // Answers whether the window may close; without one it closes.
    void setCloseHandler(std::function<bool()> handler) { closeHandler_ = std::move(handler); }

    QAction* quitAction() const { return quitAction_; }
    // The main menu's commands, by their object name ("importPDFs", "backupLibrary", …).
    QAction* menuAction(const QString& name) const;
    QMenu* debugMenu() const { return debugMenu_; }
    QAction* refreshLibraryViewAction() const { return refreshLibraryView_; }
    QAction* addDummyPDFAction() const { return addDummyPDF_; }
    QAction* createOrphanSupplementaryAction() const { return createOrphanSupplementary_; }

    void select(Paper& paper) override;
    void resetViewAndSearch() override;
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
    QAction* addCommand(QMenu& menu, const QString& title, const QString& name,
                        const QKeySequence& shortcut = {});
    void buildMenus();
    void addFieldEditCommands(QMenu& edit);

    std::function<bool()> closeHandler_;
    LibraryWindowController* controller_ = nullptr;
    QAction* quitAction_ = nullptr;
    QMenu* debugMenu_ = nullptr;
    QAction* refreshLibraryView_ = nullptr;
    QAction* addDummyPDF_ = nullptr;
    QAction* createOrphanSupplementary_ = nullptr;
};

} // namespace app

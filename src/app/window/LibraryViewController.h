#pragma once

#include "app/model/Paper.h"
#include "app/window/PapersTableServices.h"
#include "app/window/PapersTableView.h"
#include "basekit/AttributedString.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QProgressBar;
class QWidget;

namespace hostkit {
class ImportStatusViewModel;
}
namespace platform {
class ManagedObjectContext;
struct Notification;
} // namespace platform

namespace app {

class JournalButtonDelegate;
class PaperCellButtonsDelegate;
class LibraryArrayController;
class PaperDragMenuController;
class PapersTableCommands;
class PapersTableDrops;
class PapersTableModel;

// The papers table's controller: the array controller, the model over its arranged objects and
// the table widget. It keeps the table's selection and the controller's in step (the
// controller holds it, as object IDs, across every rearrange) and runs the selection follow-up
// only for changes the user or this controller asked for.
class LibraryViewController : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumPapersOpened = 10;

    explicit LibraryViewController(std::shared_ptr<platform::ManagedObjectContext> context,
                                   QObject* parent = nullptr);
    ~LibraryViewController() override;

    LibraryArrayController& libraryArrayController() { return *arrayController_; }
    PapersTableView* libraryTableView() const { return table_; }
    PapersTableModel& model() { return *model_; }

    // Makes the paper the only selected one and scrolls to it.
    void select(Paper& paper);
    // Nothing when the selection holds anything but papers.
    std::optional<QList<Paper*>> selectedPapers() const;
    Paper* arrangedPaper(int row) const;
    // Opens each selected paper through the open handler; more than ten opens none.
    void openSelectedPapers();
    void setOpenHandler(std::function<void(Paper&)> handler) { openHandler_ = std::move(handler); }
    const std::function<void(Paper&)>& openHandler() const { return openHandler_; }
    // Clears the selection, the filters and the active tags.
    void resetLibraryView();
    // Selects the first row when there is one, then the follow-up.
    void selectFirstRow();
    // The detail pane and the sharing item follow the selection.
    void refreshForSelection();
    // The active tags as the window shows them, announced after every tag toggle.
    std::optional<basekit::AttributedString> activeTagsList() const;

    // The pane itself: the table with the import status and progress line under it.
    QWidget* view() const { return view_; }
    JournalButtonDelegate& journalButtons() { return *journalButtons_; }
    // The Links and Notes buttons of the title cells.
    PaperCellButtonsDelegate& cellButtons() { return *cellButtons_; }
    hostkit::ImportStatusViewModel& importStatusViewModel() { return *importStatus_; }
    QProgressBar* progressIndicator() const { return progressIndicator_; }
    QLabel* progressLabel() const { return progressLabel_; }
    // How many pages the latest import could not fetch; hidden while none failed.
    QLabel* fetchFailuresLabel() const { return fetchFailuresLabel_; }
    // Long imports report through "Update_Progress": label, indeterminate, current, maximum.
    void updateProgress(const platform::Notification& notification);

    // Shows the notes of the papers (the notes window belongs to the application).
    void setNotesHandler(std::function<void(const QList<Paper*>&)> handler) {
        notesHandler_ = std::move(handler);
    }
    // The notes of the paper, or of the selected papers without one; logged first.
    void showNotes(Paper* paper);
    // A well-rated paper with notes and no PDF opens its notes instead.
    static bool shouldShowNotesInstead(const Paper& paper);

    // The first launch: with no PDF location chosen and an empty library, the "Setup" window
    // runs modally on the next turn of the event loop, then the settings window is asked for.
    // Without a runner the standard window runs; true when it was scheduled.
    bool runFirstLaunchSetupIfNeeded(std::function<void()> runSetup = {});

    // The import queue, duplicate search, importers and gene links the table's commands, drops
    // and removal call; the application hands them in.
    void setServices(PapersTableServices services);
    const PapersTableServices& services() const { return services_; }
    PapersTableCommands& commands() { return *commands_; }
    PapersTableDrops& drops() { return *drops_; }
    PaperDragMenuController& paperDragMenuController() { return *paperDragMenuController_; }
    // The contextual menu for a click on the row (-1: below the rows); empty when it has
    // nothing to offer, and then not shown.
    std::unique_ptr<QMenu> contextMenu(int clickedRow);
    // Delete, Backspace and Edit › Delete: the selected papers, once the user confirms.
    void removeSelectedPapers();

signals:
    // The selection follow-up: what the detail pane shows.
    void selectionFollowUp(const QList<Paper*>& papers);
    void activeTagsListChanged();

private:
    void takeTableSelection();
    void restoreTableSelection();
    void scrollToSelectedRow();
    void applyHiddenColumns();
    void buildView();
    void setDefaultColumnWidths();
    // The header's widths, order and sort as the last run left them, kept from now on.
    void restoreColumnState();
    void addImportObservers();
    void showFetchFailure(const platform::Notification& notification);

    std::unique_ptr<LibraryArrayController> arrayController_;
    PapersTableModel* model_ = nullptr;
    QPointer<PapersTableView> table_;
    std::function<void(Paper&)> openHandler_;
    bool refreshLibraryOnNextSelectionUpdate_ = false;
    bool restoring_ = false;
    bool followUpPending_ = false; // the user's latest change awaits its follow-up
    QPointer<QWidget> view_;
    JournalButtonDelegate* journalButtons_ = nullptr;
    PaperCellButtonsDelegate* cellButtons_ = nullptr;
    hostkit::ImportStatusViewModel* importStatus_ = nullptr;
    QProgressBar* progressIndicator_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QLabel* fetchFailuresLabel_ = nullptr;
    int fetchFailures_ = 0;
    std::function<void(const QList<Paper*>&)> notesHandler_;
    PapersTableServices services_;
    PapersTableCommands* commands_ = nullptr;
    PapersTableDrops* drops_ = nullptr;
    PaperDragMenuController* paperDragMenuController_ = nullptr;
    void setUpDragAndDrop();
};

} // namespace app

#pragma once

#include "app/model/Paper.h"
#include "app/window/PapersTableView.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class ManagedObjectContext;
}

namespace app {

class LibraryArrayController;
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
    // Clears the selection, the filters and the active tags.
    void resetLibraryView();
    // Selects the first row when there is one, then the follow-up.
    void selectFirstRow();
    // The detail pane and the sharing item follow the selection.
    void refreshForSelection();

signals:
    // The selection follow-up: what the detail pane shows.
    void selectionFollowUp(const QList<Paper*>& papers);

private:
    void takeTableSelection();
    void restoreTableSelection();
    void scrollToSelectedRow();
    void applyHiddenColumns();

    std::unique_ptr<LibraryArrayController> arrayController_;
    PapersTableModel* model_ = nullptr;
    QPointer<PapersTableView> table_;
    std::function<void(Paper&)> openHandler_;
    bool refreshLibraryOnNextSelectionUpdate_ = false;
    bool restoring_ = false;
};

} // namespace app

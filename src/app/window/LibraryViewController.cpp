#include "app/window/LibraryViewController.h"

#include "app/model/Paper.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/PapersTableModel.h"
#include "app/window/PapersTableView.h"

#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"

#include <QHeaderView>
#include <QItemSelection>
#include <QSignalBlocker>
#include <QTimer>

namespace app {

namespace notification = common::notification;

LibraryViewController::LibraryViewController(
    std::shared_ptr<platform::ManagedObjectContext> context, QObject* parent)
    : QObject(parent)
    , arrayController_(std::make_unique<LibraryArrayController>(std::move(context))) {
    arrayController_->setUp();
    arrayController_->setSortDescriptors(
        {platform::SortDescriptor(QStringLiteral("title"), true,
                                  platform::SortDescriptor::Comparison::LocalizedCaseInsensitive)});
    arrayController_->updateTags();

    model_ = new PapersTableModel(*arrayController_, this);
    table_ = new PapersTableView;
    table_->setModel(model_);
    table_->horizontalHeader()->setSortIndicator(PapersTableModel::Title, Qt::AscendingOrder);
    table_->setColumnWidth(PapersTableModel::Title, 420);
    table_->setColumnWidth(PapersTableModel::Authors, 220);
    table_->setColumnWidth(PapersTableModel::Journal, 160);

    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { takeTableSelection(); });
    connect(model_, &PapersTableModel::rowsRearranged, this, [this] { restoreTableSelection(); });
    connect(arrayController_.get(), &platform::ArrayController::selectionDidChange, this, [this] {
        if (!restoring_) restoreTableSelection();
    });
    connect(table_, &PapersTableView::openRequested, this, [this] { openSelectedPapers(); });

    applyHiddenColumns();
    connect(&platform::UserDefaults::standard(), &platform::UserDefaults::keyChanged, this,
            [this](const QString& key) {
                if (key == common::settings::hideRead() || key == common::settings::hideRating())
                    applyHiddenColumns();
            });

    auto& centre = platform::NotificationCenter::defaultCenter();
    centre.addObserver(this, notification::refreshLibrary(), [this](const auto&) {
        arrayController_->rearrangeObjects();
        refreshForSelection();
    });
    centre.addObserver(this, notification::deferRefreshLibrary(),
                       [this](const auto&) { refreshLibraryOnNextSelectionUpdate_ = true; });
    centre.addObserver(this, notification::tagToggled(),
                       [this](const auto&) { scrollToSelectedRow(); });
    centre.addObserver(this, notification::searchPredicatesUpdated(), [this](const auto&) {
        refreshForSelection();
        scrollToSelectedRow();
    });

    QTimer::singleShot(500, this, [this] { selectFirstRow(); });
}

LibraryViewController::~LibraryViewController() {
    // The table may outlive this controller in its window: it lets go of the model first, and
    // the model goes before the array controller it reads.
    if (table_) table_->setModel(nullptr);
    delete model_;
    // The table belongs to whichever widget shows it; until then to this controller.
    if (table_ && !table_->parent()) delete table_;
}

void LibraryViewController::applyHiddenColumns() {
    const auto& defaults = platform::UserDefaults::standard();
    table_->setColumnHidden(PapersTableModel::Read,
                            defaults.optionalBool(common::settings::hideRead()).value_or(true));
    table_->setColumnHidden(PapersTableModel::Rating,
                            defaults.boolForKey(common::settings::hideRating()));
}

void LibraryViewController::takeTableSelection() {
    if (restoring_) return;
    QList<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    restoring_ = true;
    arrayController_->setSelectionIndexes(rows);
    restoring_ = false;
    // Only a change the user made runs the follow-up; the program's own reselections do not.
    if (table_->userSelectionChange()) {
        table_->clearUserSelectionChange();
        refreshForSelection();
    }
}

void LibraryViewController::restoreTableSelection() {
    QItemSelection selection;
    const int last = model_->columnCount() - 1;
    for (int row : arrayController_->selectionIndexes())
        selection.select(model_->index(row, 0), model_->index(row, last));
    QItemSelectionModel* selectionModel = table_->selectionModel();
    {
        const QSignalBlocker blocker(selectionModel);
        restoring_ = true;
        selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
        if (!selection.isEmpty())
            selectionModel->setCurrentIndex(selection.first().topLeft(),
                                            QItemSelectionModel::NoUpdate);
        restoring_ = false;
    }
    // The view repaints from the blocked signals, so it is told directly.
    table_->viewport()->update();
}

void LibraryViewController::scrollToSelectedRow() {
    const QList<int> rows = arrayController_->selectionIndexes();
    if (!rows.isEmpty()) table_->scrollTo(model_->index(rows.first(), 0));
}

void LibraryViewController::select(Paper& paper) {
    restoring_ = true;
    arrayController_->setSelectedObjects({&paper});
    restoring_ = false;
    restoreTableSelection();
    scrollToSelectedRow();
    refreshForSelection();
}

std::optional<QList<Paper*>> LibraryViewController::selectedPapers() const {
    QList<Paper*> papers;
    for (platform::ManagedObject* object : arrayController_->selectedObjects()) {
        auto* paper = dynamic_cast<Paper*>(object);
        if (!paper) return std::nullopt;
        papers << paper;
    }
    return papers;
}

Paper* LibraryViewController::arrangedPaper(int row) const {
    const auto& arranged = arrayController_->arrangedObjects();
    if (row < 0 || row >= arranged.size()) return nullptr;
    return dynamic_cast<Paper*>(arranged.at(row));
}

void LibraryViewController::openSelectedPapers() {
    const QList<Paper*> papers = selectedPapers().value_or(QList<Paper*>());
    if (papers.size() > maximumPapersOpened || !openHandler_) return;
    for (Paper* paper : papers)
        openHandler_(*paper);
}

void LibraryViewController::resetLibraryView() {
    arrayController_->setSelectedObjects({});
    arrayController_->clearFilters();
    arrayController_->updateTags();
    arrayController_->rearrangeObjects();
    refreshForSelection();
    scrollToSelectedRow();
}

void LibraryViewController::selectFirstRow() {
    if (!arrayController_->arrangedObjects().isEmpty()) {
        arrayController_->setSelectionIndexes({0});
        table_->scrollTo(model_->index(0, 0));
    }
    refreshForSelection();
}

void LibraryViewController::refreshForSelection() {
    const QList<Paper*> papers = selectedPapers().value_or(QList<Paper*>());
    emit selectionFollowUp(papers);
    platform::NotificationCenter::defaultCenter().post(
        papers.isEmpty() ? notification::disableSharingToolbarItems()
                         : notification::enableSharingToolbarItems());
    if (refreshLibraryOnNextSelectionUpdate_) {
        refreshLibraryOnNextSelectionUpdate_ = false;
        arrayController_->updateTags();
        arrayController_->rearrangeObjects();
    }
}

} // namespace app

/*
 * Builds the tag sidebar, the papers table and the detail pane into one splitter and carries
 * events between them. A selection made in the table arrives through selectionFollowUp and goes on
 * to the detail pane, while filter commands change the predicates of the library's array
 * controller. The sidebar gets a pointer to that same array controller, so the library controller
 * has to be made first. Showing a paper and choosing the Links tab both wait for the next turn of
 * the event loop, so the order in which they are queued matters.
 */
#include "app/window/LibrarySplitViewController.h"

#include "app/detail/DetailEnvironment.h"
#include "app/detail/DetailTabViewController.h"
#include "app/detail/SummaryViewController.h"
#include "app/model/Paper.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/PaperCellButtonsDelegate.h"
#include "app/window/PapersTableView.h"
#include "app/window/TagsArrayController.h"
#include "app/window/TagsTableView.h"
#include "app/window/TagsViewController.h"

#include "basekit/Loggers.h"
#include "common/NotificationNames.h"
#include "common/WindowTexts.h"
#include "deskkit/DropScrollLock.h"
#include "deskkit/Toolbar.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>

namespace app {

LibrarySplitViewController::LibrarySplitViewController(
    std::shared_ptr<platform::ManagedObjectContext> context, QObject* parent)
    : QObject(parent) {
    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_->setChildrenCollapsible(false);
    splitter_->setObjectName(QStringLiteral("LibrarySplitView"));

    // The sidebar's counts follow the papers table, which is made first.
    library_ = new LibraryViewController(context, this);
    tagsController_ =
        new TagsViewController(std::move(context), &library_->libraryArrayController(), this);
    tags_ = tagsController_->tableView();
    tags_->setMinimumWidth(tagsMinimumWidth);
    tags_->setMaximumWidth(tagsMaximumWidth);
    splitter_->addWidget(tags_);

    splitter_->addWidget(library_->view());

    detail_ = new DetailTabViewController(std::make_shared<DetailEnvironment>());
    detail_->setMinimumWidth(detailMinimumWidth);
    detail_->setMaximumWidth(detailMaximumWidth);
    splitter_->addWidget(detail_);
    // Links and files dropped on the table land on the row under the pointer.
    new deskkit::DropScrollLock(*library_->libraryTableView());

    // Only the middle pane has a stretch factor, so extra window width goes to the papers table
    // and the side panes keep theirs.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 0);
    // These sizes serve when no state is saved; a saved state is restored after them and replaces
    // them.
    splitter_->setSizes({tagsMinimumWidth, 800, detailMinimumWidth});
    if (const auto saved =
            platform::UserDefaults::standard().data(common::settings::librarySplitView()))
        splitter_->restoreState(*saved);
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { saveSplitState(); });

    // Connected before the library controller's delayed first selection runs, so the detail pane
    // hears of that one too.
    connect(library_, &LibraryViewController::selectionFollowUp, this,
            &LibrarySplitViewController::showSelection);
    library_->cellButtons().setActions(
        [this](int row) {
            // The row is looked up when the button is used, because sorting or filtering may have
            // moved papers since; a row outside the arrangement gives null.
            Paper* paper = library_->arrangedPaper(row);
            if (!paper) return;
            basekit::log::ui().log(platform::LogMessage("Select row ") + row);
            showLinks(*paper);
        },
        [this](int row) { library_->showNotes(library_->arrangedPaper(row)); });
    platform::NotificationCenter::defaultCenter().addObserver(
        this, common::notification::reloadNotesWindow(),
        [this](const auto&) { reloadNotesWindow(); });
    // The splitter goes with the window that shows it; until then with this controller.
    connect(this, &QObject::destroyed, splitter_, [splitter = splitter_] {
        // With the splitter as context this does not run once the splitter is gone. The pointer is
        // captured by value because this object's own members no longer exist when destroyed is
        // emitted.
        if (!splitter->parent()) delete splitter;
    });
}

LibrarySplitViewController::~LibrarySplitViewController() = default;

void LibrarySplitViewController::saveSplitState() {
    platform::UserDefaults::standard().set(common::settings::librarySplitView(),
                                           splitter_->saveState());
}

void LibrarySplitViewController::showSelection(const QList<Paper*>& papers) {
    using Status = NoSelectionView::Status;
    // An empty list shows the no-selection status and two or more papers the multiple-selection
    // one; exactly one goes on to the lookup below.
    if (papers.size() != 1) {
        detail_->setRepresentedObject(papers.isEmpty() ? Status::noSelection
                                                       : Status::multipleSelection);
        return;
    }
    // One paper reaches the pane on the next turn, after the table has settled.
    QTimer::singleShot(0, detail_,
                       [detail = detail_, id = papers.first()->objectID(),
                        context = QPointer(papers.first()->managedObjectContext())] {
                           // The paper is fetched again by its ID through a guarded context, since
                           // the object or its context may be gone by the next turn. If nothing is
                           // found, the pane keeps what it shows.
                           if (Paper* paper = context ? app::paper(*context, id) : nullptr)
                               detail->setRepresentedObject(paper);
                       });
}

// select() runs the follow-up at once, so showSelection has already queued the paper for the pane
// when the tab change is queued here. The pane therefore gets the paper first and the Links tab
// second.
void LibrarySplitViewController::showLinks(Paper& paper) {
    library_->select(paper);
    basekit::log::ui().log("Show links");
    QTimer::singleShot(0, detail_, [detail = detail_] {
        detail->selectTab(DetailTabViewController::DetailTabIndex::links);
    });
}

void LibrarySplitViewController::reloadNotesWindow() {
    // The focus is read before anything moves it: a refresh while the tag list has it keeps
    // showing the tag's notes.
    QWidget* focused = splitter_->window()->focusWidget();
    // Text still being edited is committed before the notes are shown again, so that it is there
    // to be read.
    detail_->summaryViewController()->commitEditing();
    if (focused == tags_)
        tagsController_->showNotes();
    else
        library_->showNotes(nullptr);
}

void LibrarySplitViewController::showNotes(Paper& paper) {
    library_->showNotes(&paper);
}

// A selection holding anything other than papers comes back as nullopt and counts as no, like an
// empty one or one of several papers.
bool LibrarySplitViewController::canShowNotesEditor() const {
    const auto papers = library_->selectedPapers();
    return papers && papers->size() == 1;
}

void LibrarySplitViewController::showNotesEditor() {
    if (canShowNotesEditor()) detail_->summaryViewController()->showNotesEditor();
}

// The state is copied, changed and set as a whole, so the controller sees one change. For example,
// &SearchPredicates::priorityRead turns that filter on if it was off and leaves the other fields
// alone.
void LibrarySplitViewController::toggleFilter(bool SearchPredicates::*field) {
    LibraryArrayController& controller = library_->libraryArrayController();
    SearchPredicates predicates = controller.predicates();
    predicates.*field = !(predicates.*field);
    controller.setPredicates(predicates);
}

void LibrarySplitViewController::filterToReadInLastYear() {
    LibraryArrayController& controller = library_->libraryArrayController();
    SearchPredicates predicates = controller.predicates();
    predicates.readThisYear = !predicates.readThisYear;
    // Turning the year filter on also turns on the read filter; turning it off leaves the read
    // filter as it stands.
    if (predicates.readThisYear) predicates.read = true;
    controller.setPredicates(predicates);
}

void LibrarySplitViewController::setRatingFilter(int level) {
    library_->libraryArrayController().setRatingFilter(level);
}

void LibrarySplitViewController::clearRatingFilter() {
    library_->libraryArrayController().setRatingFilter(0);
}

// The library drops its filters and rearranges before the tags are recounted, because the counts
// follow the papers table. The tag selection is cleared in both the array controller and the view.
void LibrarySplitViewController::resetView() {
    library_->resetLibraryView();
    tagsController_->recountTags();
    tagsController_->arrayController().setSelectedObjects({});
    tags_->clearSelection();
}

void LibrarySplitViewController::focusTagList() {
    tagsController_->focusTagList();
}

namespace {
constexpr const char* highlightedProperty = "lumetraHighlighted";
} // namespace

void LibrarySplitViewController::setHighlighted(QAction& item, bool highlighted) {
    // The state is kept on the action itself so that isHighlighted can read it back; an action
    // that was never marked has no such property and reads as false.
    item.setProperty(highlightedProperty, highlighted);
    deskkit::setHighlighted(item, highlighted);
}

bool LibrarySplitViewController::isHighlighted(const QAction& item) {
    return item.property(highlightedProperty).toBool();
}

void LibrarySplitViewController::validateToolbarItem(QAction& item) {
    LibraryArrayController& controller = library_->libraryArrayController();
    // An action without data gives 0 here and falls to the default, which enables it.
    switch (item.data().toInt()) {
    case priorityReadItemTag:
        setHighlighted(item, controller.predicates().priorityRead);
        item.setEnabled(true);
        break;
    case sharingItemTag: {
        const std::optional<QList<Paper*>> papers = library_->selectedPapers();
        // With 15 papers the item is enabled and with 16 it is not; a selection that is not all
        // papers gives nullopt and disables it as well.
        item.setEnabled(papers && papers->size() >= 1 && papers->size() <= maximumPapersShared);
        break;
    }
    default:
        item.setEnabled(true);
    }
}

} // namespace app

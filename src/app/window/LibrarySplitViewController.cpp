#include "app/window/LibrarySplitViewController.h"

#include "app/model/Paper.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/PapersTableView.h"
#include "app/window/TagsArrayController.h"
#include "app/window/TagsTableView.h"
#include "app/window/TagsViewController.h"

#include "common/NotificationNames.h"
#include "common/WindowTexts.h"
#include "deskkit/DropScrollLock.h"
#include "deskkit/NoSelectionView.h"
#include "deskkit/Toolbar.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"

#include <QAction>
#include <QLabel>
#include <QSplitter>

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

    // The detail pane's place: the selection's status until the pane itself comes.
    auto* noSelection = new deskkit::NoSelectionView;
    detail_ = noSelection->label();
    detail_->setText(common::texts::noSelection());
    noSelection->setMinimumWidth(detailMinimumWidth);
    noSelection->setMaximumWidth(detailMaximumWidth);
    splitter_->addWidget(noSelection);
    // Links and files dropped on the table land on the row under the pointer.
    new deskkit::DropScrollLock(*library_->libraryTableView());

    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 0);
    splitter_->setSizes({tagsMinimumWidth, 800, detailMinimumWidth});
    if (const auto saved =
            platform::UserDefaults::standard().data(common::settings::librarySplitView()))
        splitter_->restoreState(*saved);
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { saveSplitState(); });

    connect(library_, &LibraryViewController::selectionFollowUp, this,
            &LibrarySplitViewController::showSelection);
    // The splitter goes with the window that shows it; until then with this controller.
    connect(this, &QObject::destroyed, splitter_, [splitter = splitter_] {
        if (!splitter->parent()) delete splitter;
    });
}

LibrarySplitViewController::~LibrarySplitViewController() = default;

void LibrarySplitViewController::saveSplitState() {
    platform::UserDefaults::standard().set(common::settings::librarySplitView(),
                                           splitter_->saveState());
}

void LibrarySplitViewController::showSelection(const QList<Paper*>& papers) {
    if (papers.size() == 1)
        detail_->setText(papers.first()->title().value_or(QString()));
    else
        detail_->setText(papers.isEmpty() ? common::texts::noSelection()
                                          : common::texts::multipleSelection());
}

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
    if (predicates.readThisYear) predicates.read = true;
    controller.setPredicates(predicates);
}

void LibrarySplitViewController::setRatingFilter(int level) {
    library_->libraryArrayController().setRatingFilter(level);
}

void LibrarySplitViewController::clearRatingFilter() {
    library_->libraryArrayController().setRatingFilter(0);
}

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
    item.setProperty(highlightedProperty, highlighted);
    deskkit::setHighlighted(item, highlighted);
}

bool LibrarySplitViewController::isHighlighted(const QAction& item) {
    return item.property(highlightedProperty).toBool();
}

void LibrarySplitViewController::validateToolbarItem(QAction& item) {
    LibraryArrayController& controller = library_->libraryArrayController();
    switch (item.data().toInt()) {
    case priorityReadItemTag:
        setHighlighted(item, controller.predicates().priorityRead);
        item.setEnabled(true);
        break;
    case sharingItemTag: {
        const std::optional<QList<Paper*>> papers = library_->selectedPapers();
        item.setEnabled(papers && papers->size() >= 1 && papers->size() <= maximumPapersShared);
        break;
    }
    default:
        item.setEnabled(true);
    }
}

} // namespace app

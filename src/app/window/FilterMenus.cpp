/*
 * Builds two checkable menus and keeps their marks in line with the papers table's filter. An item
 * carries its tag or level as data, which ties it to the switch statements and to the update
 * methods. Choosing an item changes the filter first and then reads the whole state back, so the
 * marks follow the filter and not the click. Without a library view, the Filter items do nothing
 * and show no marks.
 */
#include "app/window/FilterMenus.h"

#include "app/window/LibraryArrayController.h"
#include "app/window/LibrarySplitViewController.h"
#include "app/window/LibraryViewController.h"

#include "common/WindowTexts.h"
#include "deskkit/MenuUpdates.h"

#include <QAction>
#include <QMenu>

namespace app {

FilterMenus::FilterMenus(LibrarySplitViewController& split, QObject* parent)
    : QObject(parent)
    , split_(split) {
    filter_ = new QMenu(common::texts::filterMenu());
    // Tags run from 1 to filterItemCount. A new item needs a higher count, a text, and a case in
    // both filterItemChecked and runFilterItem.
    for (int tag = 1; tag <= filterItemCount; ++tag) {
        QAction* item = filter_->addAction(common::texts::filterItem(tag));
        item->setData(tag);
        item->setCheckable(true);
        // Triggering flips a checkable item by itself; the state is set from the filter instead.
        connect(item, &QAction::triggered, this, [this, tag] {
            // The order matters: the update reads the filter that the action has just changed. It
            // goes over all items, so marks that the action changed elsewhere in the menu are
            // corrected too.
            runFilterItem(tag);
            updateFilterMenu();
        });
    }
    deskkit::keepMenuCurrent(*filter_, [this] { updateFilterMenu(); });

    rating_ = new QMenu(common::texts::ratingMenu());
    // Six items, for levels 0 to 5, with the level itself as the item's data.
    for (int level = 0; level <= 5; ++level) {
        QAction* item = rating_->addAction(common::texts::ratingItem(level));
        item->setData(level);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, level] {
            split_.setRatingFilter(level);
            updateRatingMenu();
        });
    }
    deskkit::keepMenuCurrent(*rating_, [this] { updateRatingMenu(); });
}

// The menus were made without a parent, so nothing else here deletes them.
FilterMenus::~FilterMenus() {
    delete filter_;
    delete rating_;
}

// The tags must mean the same as in runFilterItem, or an item would show the mark of another
// filter. Tags 2 and 3, 4 and 5, and 6 and 7 test one field for opposite values, so neither pair
// member is marked along with the other.
bool FilterMenus::filterItemChecked(int tag, const std::optional<SearchPredicates>& predicates) {
    if (!predicates) return false;
    const SearchPredicates& p = *predicates;
    switch (tag) {
    case 1:
        return p.priorityRead;
    case 2:
        return p.read == true;
    case 3:
        return p.read == false;
    case 4:
        return p.hasPDF == true;
    case 5:
        return p.hasPDF == false;
    case 6:
        return p.hasNotes == true;
    case 7:
        return p.hasNotes == false;
    case 8:
        return p.isPreprint;
    case 9:
        return p.hasNoJournal;
    case 10:
        return p.isUntagged;
    case 11:
        return p.readThisYear;
    case 12:
        return p.hasNoPubMedID;
    case 13:
        return p.hasNoPMCID;
    case 14:
        return p.hasMultiplePDFs;
    case 15:
        return p.isOpenAccess;
    case 16:
        return p.hasS4MELink;
    default:
        return false;
    }
}

// No predicates and no rating both give 0, so the level 0 item is then the marked one.
int FilterMenus::ratingLevel(const std::optional<SearchPredicates>& predicates) {
    return predicates && predicates->rating ? *predicates->rating : 0;
}

std::optional<SearchPredicates> FilterMenus::currentPredicates() const {
    LibraryViewController* library = split_.libraryViewController();
    if (!library) return std::nullopt;
    return library->libraryArrayController().predicates();
}

void FilterMenus::updateFilterMenu() {
    const std::optional<SearchPredicates> predicates = currentPredicates();
    // setChecked sends toggled but not triggered, so setting the marks does not run the filters
    // again.
    for (QAction* item : filter_->actions())
        item->setChecked(filterItemChecked(item->data().toInt(), predicates));
}

void FilterMenus::updateRatingMenu() {
    const int level = ratingLevel(currentPredicates());
    // Just one level is marked: with a rating filter of 3, the item holding 3 gets the mark and
    // the other five lose it. Choosing the marked item again restores the mark that Qt took away.
    for (QAction* item : rating_->actions())
        item->setChecked(item->data().toInt() == level);
}

void FilterMenus::runFilterItem(int tag) {
    LibraryViewController* library = split_.libraryViewController();
    if (!library) return;
    LibraryArrayController& controller = library->libraryArrayController();
    switch (tag) {
    case 1:
        // The flag is named by a pointer to its member, so one split view method serves all the
        // simple flags.
        return split_.toggleFilter(&SearchPredicates::priorityRead);
    case 2:
        return controller.toggleReadFilter();
    case 3:
        return controller.toggleUnreadFilter();
    case 4:
        return controller.toggleHasPDFFilter();
    case 5:
        return controller.toggleNoPDFFilter();
    case 6:
        return controller.toggleHasNotesFilter();
    case 7:
        return controller.toggleNoNotesFilter();
    case 8:
        return split_.toggleFilter(&SearchPredicates::isPreprint);
    case 9:
        return split_.toggleFilter(&SearchPredicates::hasNoJournal);
    case 10:
        return split_.toggleFilter(&SearchPredicates::isUntagged);
    case 11:
        return split_.filterToReadInLastYear();
    case 12:
        return split_.toggleFilter(&SearchPredicates::hasNoPubMedID);
    case 13:
        return split_.toggleFilter(&SearchPredicates::hasNoPMCID);
    case 14:
        return controller.toggleMultiplePDFsFilter();
    case 15:
        return split_.toggleFilter(&SearchPredicates::isOpenAccess);
    case 16:
        return split_.toggleFilter(&SearchPredicates::hasS4MELink);
    default:
        return;
    }
}

} // namespace app

#pragma once

#include "app/window/LibrarySplitViewController.h"
#include "app/window/SearchScope.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QWidget;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QToolBar;
class QWidget;

namespace deskkit {
class RatingIndicator;
}
namespace platform {
class ManagedObjectContext;
struct Notification;
} // namespace platform

namespace app {

class FilterMenus;
class LibraryArrayController;
class LibraryViewController;
class MenuUpdater;
class Paper;

// The library window's controller: it fills the given window with the split view and the
// toolbar (the search field with its scope menu, the rating indicator, the show-all, priority
// and sharing items) and answers the application's search, selection, rating and reset
// requests. Code outside the window walks window controller → split view → papers table and
// stops quietly where a link is missing.
class LibraryWindowController : public QObject {
    Q_OBJECT
public:
    LibraryWindowController(QMainWindow& window,
                            std::shared_ptr<platform::ManagedObjectContext> context,
                            QObject* parent = nullptr);
    ~LibraryWindowController() override;

    QMainWindow* window() const { return window_; }
    LibrarySplitViewController* splitViewController() const { return split_; }
    LibraryViewController* libraryViewController() const;
    QLineEdit* searchField() const { return searchField_; }
    QMenu* searchScopeMenu() const { return scopeMenu_; }
    deskkit::RatingIndicator* ratingLevelIndicator() const { return rating_; }
    // The Filter and Rating menus, for the window's menu bar.
    FilterMenus* filterMenus() const { return filterMenus_; }
    // The Paper, Recent and template menus, for the window's menu bar.
    MenuUpdater* menuUpdater() const { return menuUpdater_; }
    // The toolbar's items: show-all (tag 1) shows the whole library again and lights up while
    // anything narrows the table; priority read (tag 2) toggles that filter and lights up while
    // it is on; sharing (tag 3) is enabled for 1 to 15 selected papers (what it does comes with
    // sharing).
    QAction* showAllToolbarItem() const { return showAll_; }
    QAction* priorityReadToolbarItem() const { return priorityRead_; }
    QAction* sharingToolbarItem() const { return sharing_; }
    static constexpr int maximumPapersShared = LibrarySplitViewController::maximumPapersShared;
    // Brings every toolbar item up to date with the filter state and the selection.
    void validateToolbarItems();
    static bool isHighlighted(const QAction& item);
    // The status line's text: the active tags, empty without any.
    QLabel* activeTagsLabel() const { return activeTags_; }

    // Moves the search to the scope (the field's text stays); a number outside 0…6 is ignored.
    void setSearchScope(int scope);
    // The search field's own search: its text, in the current scope.
    void search();
    // The text (absent clears the text fields) in the scope (absent: the current one).
    void setSearch(const std::optional<QString>& text, std::optional<SearchScope> scope);
    void resetView();
    // A first reset clears the text and keeps the scope; a reset with an empty field returns
    // the scope to Title.
    void resetSearch();
    void resetViewAndSearch();
    // Shows and selects the paper, clearing the search and filters when they hide it.
    void select(Paper& paper);
    // Brings the window forward; the search field's text is selected on the next turn.
    void focusSearchField();
    void selectSearchFieldText();
    void updateRatingIndicator();
    void updateSharingToolbarItem();

    // The "Sync PDFs" window, made on first request by the maker (a stand-in without one) and
    // shown again afterwards: 500 by 500, closable, neither minimisable nor resizable.
    void setTransferMediaWindowMaker(std::function<std::unique_ptr<QWidget>()> maker) {
        transferMediaWindowMaker_ = std::move(maker);
    }
    void showTransferMediaWindow();
    QWidget* transferMediaWindow() const { return transferMediaWindow_.get(); }

private:
    LibraryArrayController* arrayController() const;
    void handleSearch(const platform::Notification& notification);
    void showSearchState();
    void buildToolbar();
    void validateToolbarItem(QAction& item);
    void showActiveTags();

    QMainWindow* window_ = nullptr;
    LibrarySplitViewController* split_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QMenu* scopeMenu_ = nullptr;
    QActionGroup* scopeGroup_ = nullptr;
    deskkit::RatingIndicator* rating_ = nullptr;
    FilterMenus* filterMenus_ = nullptr;
    QAction* sharing_ = nullptr;
    QAction* showAll_ = nullptr;
    QAction* priorityRead_ = nullptr;
    QLabel* activeTags_ = nullptr;
    MenuUpdater* menuUpdater_ = nullptr;
    std::function<std::unique_ptr<QWidget>()> transferMediaWindowMaker_;
    std::unique_ptr<QWidget> transferMediaWindow_;
};

} // namespace app

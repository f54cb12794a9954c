#pragma once

#include "app/window/SearchPredicates.h"

#include <QList>
#include <QObject>

#include <memory>

class QAction;
class QLabel;
class QTableView;
class QSplitter;

namespace platform {
class ManagedObjectContext;
}

namespace app {

class DetailTabViewController;
class LibraryViewController;
class Paper;
class TagsViewController;

// The library window's three panes side by side: the tag sidebar, the papers table and the
// detail pane, with the pane width limits; also where the Filter menu's actions land.
class LibrarySplitViewController : public QObject {
    Q_OBJECT
public:
    // Pane width limits, in pixels.
    static constexpr int tagsMinimumWidth = 200;
    static constexpr int tagsMaximumWidth = 400;
    static constexpr int detailMinimumWidth = 350;
    static constexpr int detailMaximumWidth = 500;

    explicit LibrarySplitViewController(std::shared_ptr<platform::ManagedObjectContext> context,
                                        QObject* parent = nullptr);
    ~LibrarySplitViewController() override;

    QSplitter* splitView() const { return splitter_; }
    // The panes in order: [0] tags, [1] papers, last: detail.
    QTableView* tagsView() const { return tags_; }
    TagsViewController* tagsViewController() const { return tagsController_; }
    LibraryViewController* libraryViewController() const { return library_; }
    DetailTabViewController* detailView() const { return detail_; }
    DetailTabViewController* detailViewController() const { return detail_; }

    // Inverts one field of the filter state and refreshes once.
    void toggleFilter(bool SearchPredicates::*field);
    void filterToReadInLastYear();
    // 0 clears the rating filter.
    void setRatingFilter(int level);
    void clearRatingFilter();
    void resetView();
    // Moves the keyboard focus to the tag sidebar.
    void focusTagList();
    // From a paper's cell: the paper alone selected and its Links tab; or the notes window for
    // the paper, the selection left as it is.
    void showLinks(Paper& paper);
    void showNotes(Paper& paper);
    // The notes window's Refresh: the selected tag's notes while the tag list has the focus,
    // otherwise the selected papers'.
    void reloadNotesWindow();
    // The notes editor of the one selected paper; the command is enabled only then.
    bool canShowNotesEditor() const;
    void showNotesEditor();

    // The library window's toolbar items, by tag (QAction::data).
    enum ToolbarItemTag { showAllItemTag = 1, priorityReadItemTag = 2, sharingItemTag = 3 };
    static constexpr int maximumPapersShared = 15;
    // The toolbar items this controller answers for, by their tag: 2 (priority read) is
    // highlighted while that filter is on; 3 (sharing) is enabled for 1 to 15 selected papers.
    // Items with other tags are enabled.
    void validateToolbarItem(QAction& item);
    // A highlighted toolbar item is drawn in orange, to say that it narrows the table.
    static void setHighlighted(QAction& item, bool highlighted);
    static bool isHighlighted(const QAction& item);

private:
    void showSelection(const QList<Paper*>& papers);
    void saveSplitState();

    QSplitter* splitter_ = nullptr;
    QTableView* tags_ = nullptr;
    TagsViewController* tagsController_ = nullptr;
    LibraryViewController* library_ = nullptr;
    DetailTabViewController* detail_ = nullptr;
};

} // namespace app

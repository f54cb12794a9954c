#pragma once

#include "platform/store/Predicate.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;

namespace platform {
class ManagedObject;
class ManagedObjectContext;
} // namespace platform

namespace app {

class LibraryArrayController;
class Paper;
class RenameTagViewController;
class Tag;
class TagsArrayController;
class TagsTableModel;
class TagsTableView;

// The tag sidebar: every tag with its count of papers, a header menu choosing which papers the
// counts cover and which tags are listed, a contextual menu of tag actions and the rename
// popover. Main thread only.
//
// The counts follow the papers table and the model: every "Tag_Toggled", "Tag_Updated" and
// "Search_Predicates_Updated", and every change of the context that can alter a count (an
// edit, Undo and Redo, an import's, a restore's or a peer's merge), schedules one recount for
// the next turn of the event loop, after the papers table's own handling of the same event.
class TagsViewController : public QObject {
    Q_OBJECT
public:
    // Which papers the counts cover, as stored under "Tag_Count_Scope".
    enum class TagCountScope {
        allFilters = 0,
        none = 1,
        ratingsOnly = 2,
        filtersExcludingSearch = 3
    };
    // The minimum counts the header menu offers.
    static const QList<int>& minimumCounts();

    // `papers` is the papers table's controller, which the counts follow; it must outlive this.
    TagsViewController(std::shared_ptr<platform::ManagedObjectContext> context,
                       LibraryArrayController* papers, QObject* parent = nullptr);
    ~TagsViewController() override;

    TagsTableView* tableView() const;
    TagsArrayController& arrayController() { return *arrayController_; }
    TagsTableModel& model() { return *model_; }
    platform::ManagedObjectContext* managedObjectContext() const;
    QMenu* headerMenu() const { return headerMenu_; }

    // The tag of the row last pressed or right-clicked; nothing when that was no row.
    Tag* clickedTag() const;
    Tag* selectedTag() const;
    // The contextual menu for a right click at the row (-1: no row); the caller shows it.
    QMenu* contextMenu(int clickedRow);
    // The stored scope; anything but 0 to 3 reads as "All Filters".
    static TagCountScope tagCountScope();

    // Actions on the clicked tag (nothing without one).
    void doubleClick();
    void toggleFilter();
    void renameTag();
    void duplicateTag();
    void untagPapers();
    void deleteTag();
    void searchUntagged();
    // The clicked tag, else the selected one.
    void showNotes();
    // Actions on the selected tag.
    void toggleSelectedTag();
    void copy();
    void copyMarkdown();
    // Header menu actions; a scope above 3 is ignored.
    void setTagCountScope(int scope);
    void showTagsWithGreaterOrEqualTo(int minimum);

    // Counts the papers of the stored scope and rearranges the list.
    void recountTags();
    // The tag table takes the keyboard focus; the first tag is selected when none is.
    void focusTagList();
    // Lists every counted tag and selects the one with exactly that label.
    void showTag(const QString& label);
    // Lists the tags with at least this many counted papers; the count header follows.
    void setTagCountFilter(qint64 minimum);
    // The papers carrying every active tag and matching the predicate; all papers for neither.
    QList<platform::ManagedObject*>
    papersWithActiveTags(const std::optional<platform::Predicate>& predicate);
    void selectTag(Tag& tag);

    // Opens the notes window for the papers and the tag; unset: the notes stay closed.
    using NotesHandler = std::function<void(const QList<Paper*>&, Tag*)>;
    void setNotesHandler(NotesHandler handler) { notesHandler_ = std::move(handler); }
    // The rename popover while it is open.
    RenameTagViewController* renamePopover() const;

private:
    QList<platform::ManagedObject*> papersForScope(TagCountScope scope);
    QList<platform::ManagedObject*> allPapers();
    void setUpHeaderMenu();
    void addTagCountScopeMenu();
    void applyHiddenCounts();
    void scheduleRecount();
    void scrollToSelection();
    void takeTableSelection();
    void restoreTableSelection();

    std::shared_ptr<platform::ManagedObjectContext> context_;
    QPointer<LibraryArrayController> papers_;
    std::unique_ptr<TagsArrayController> arrayController_;
    TagsTableModel* model_ = nullptr;
    QPointer<TagsTableView> table_;
    QMenu* headerMenu_ = nullptr;
    QList<QAction*> scopeItems_;
    QAction* hideCountsItem_ = nullptr;
    QPointer<QMenu> contextMenu_;
    QPointer<RenameTagViewController> renamePopover_;
    NotesHandler notesHandler_;
    // Held from the press, so that a recount moving the rows meanwhile changes nothing.
    Tag* clickedTag_ = nullptr;
    bool restoring_ = false;
    quint64 recountRequests_ = 0; // only the last scheduled recount runs
};

} // namespace app

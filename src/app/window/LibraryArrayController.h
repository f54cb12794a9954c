#pragma once

#include "app/window/PapersTableServices.h"
#include "app/window/SearchPredicates.h"
#include "app/window/SearchScope.h"

#include "platform/store/ArrayController.h"

#include <QDateTime>
#include <QStringList>

class QMessageBox;

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QWidget;

namespace app {

class ChooseRecipientsWindow;
class ForumLinkHandler;
class MailComposer;
class Tag;
class XdgEmailComposer;
struct SharingItems;

// The papers of the papers table: the content is the papers carrying every active tag (all
// papers when none is active), the filter is the predicate of `predicates`. Main thread only.
//
// Every change of the filter state ends in a refresh: the filter predicate is set again and
// "Search_Predicates_Updated" is posted, once per change step. Papers the view context inserts
// join at their sorted place when they carry every active tag; deleted ones leave.
class LibraryArrayController : public platform::ArrayController {
    Q_OBJECT
public:
    explicit LibraryArrayController(std::shared_ptr<platform::ManagedObjectContext> context,
                                    QObject* parent = nullptr);
    ~LibraryArrayController() override;

    // The one-time set-up: the background context and the "Tag_Toggled" observer. Later calls
    // do nothing.
    void setUp();
    bool hasBeenInitialised() const { return hasBeenInitialised_; }

    SearchScope searchScope() const { return searchScope_; }
    void setSearchScope(SearchScope scope) { searchScope_ = scope; } // the next search uses it

    const SearchPredicates& predicates() const { return predicates_; }
    void setPredicates(const SearchPredicates& predicates); // refreshes, even when unchanged

    // Puts the text into the field of the scope, clearing the other text fields, and refreshes.
    void search(const std::optional<QString>& text);
    // Clears the filter state (when set) and switches the active tags off.
    void clearFilters();

    void toggleReadFilter();
    void toggleUnreadFilter();
    void toggleHasPDFFilter();
    void toggleMultiplePDFsFilter();
    void toggleNoPDFFilter();
    void toggleHasNotesFilter();
    void toggleNoNotesFilter();
    // A level of zero clears the rating filter.
    void setRatingFilter(int level);

    // Recomputes the content from the active tags.
    void updateTags();

    // A private-queue child of the view context, made by setUp on the main thread.
    const std::shared_ptr<platform::ManagedObjectContext>& backgroundContext() const {
        return backgroundContext_;
    }

    // The clock the read-this-year filter counts from.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // Sharing the selection: the share menu, e-mail to chosen recipients.
    // The composer is not owned; without one, the desktop's mail program through xdg-email.
    void setMailComposer(MailComposer* composer) { mailComposer_ = composer; }
    MailComposer& mailComposer();
    // The selection's text and, when asked, copies of its PDFs; nothing when it has no paper to
    // share or too many.
    std::optional<SharingItems> sharingItems(bool includingAttachments) const;
    // The share menu ("E-mail", "Copy") over the selection, with the copies made; nothing when
    // there is nothing to share. The caller shows it.
    QMenu* sharingMenu(QWidget* parent);
    // The share menu, popped up under the sender.
    QMenu* shareSelection(QWidget* sender);
    // The recipient chooser when recipients are stored; else composes at once with attachments.
    void shareSelectionByEmail();
    void composeEmail(const QStringList& addresses, bool includingAttachments);
    // Made on first use and kept.
    ChooseRecipientsWindow& chooseRecipientsWindow();

    // Forum threads ("Add_S4ME_Link") go into the notes of the paper they discuss.
    ForumLinkHandler* forumLinkHandler() const { return forumLinks_.get(); }

    // Removing papers, whatever command asks: the user confirms, the papers leave the import
    // queue and the duplicates tag, are deleted (not saved) and the tag counts are recounted.
    void setServices(PapersTableServices services) { services_ = std::move(services); }
    // Runs the removal alert and answers whether to delete; the standard one runs modally.
    void setRemovalConfirmation(std::function<bool(QMessageBox& alert)> confirm) {
        confirmRemoval_ = std::move(confirm);
    }
    // Once confirmed, deletes the papers; a record of theirs that cannot be read stops it with
    // nothing deleted.
    void removeObjectsAtArrangedObjectIndexes(const QList<int>& indexes) override;

protected:
    bool contentAdmits(const platform::ManagedObject& inserted) const override;
    void contextObjectsDidChange(const platform::ObjectsChange& change) override;

private:
    void refresh(bool narrowing = false);
    bool narrows(const SearchPredicates& next) const;

    bool hasBeenInitialised_ = false;
    SearchScope searchScope_ = SearchScope::title;
    SearchPredicates predicates_;
    std::shared_ptr<platform::ManagedObjectContext> backgroundContext_;
    std::function<QDateTime()> clock_;
    QList<Tag*> activeTags_; // as of the last updateTags
    // The arranged objects are the filter's full result over the content: no paper changed since.
    bool arrangedIsExact_ = false;

    MailComposer* mailComposer_ = nullptr;
    std::unique_ptr<XdgEmailComposer> defaultMailComposer_;
    std::unique_ptr<ChooseRecipientsWindow> chooseRecipientsWindow_;
    std::unique_ptr<ForumLinkHandler> forumLinks_;

    PapersTableServices services_;
    std::function<bool(QMessageBox& alert)> confirmRemoval_;
};

} // namespace app

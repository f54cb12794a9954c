/*
 * Decides which papers the table shows and shares the selected ones. Two things narrow the table:
 * updateTags sets the content from the active tags, and refresh sets the filter from predicates_;
 * the search, the toggles and setPredicates change predicates_ and then call refresh. setUp must
 * have run before a toggled tag reaches updateTags. Sharing turns the selection into items for a
 * menu or for a mail, which goes out through mailComposer, directly or after the recipients
 * window.
 */
#include "app/window/LibraryArrayController.h"

#include "app/window/ChooseRecipientsWindow.h"
#include "app/window/EmailRecipientsViewModel.h"
#include "app/window/ForumLinkHandler.h"
#include "app/window/Sharing.h"
#include "app/window/XdgEmailComposer.h"

#include "app/model/LibraryQueries.h"
#include "app/model/Paper.h"
#include "app/model/Recipient.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"

#include "basekit/Loggers.h"
#include "common/NotificationNames.h"
#include "common/SharingTexts.h"
#include "platform/notify/NotificationCenter.h"
#include "storagekit/ContextHelpers.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QWidget>

namespace app {

namespace {

void post(const QString& name) {
    platform::NotificationCenter::defaultCenter().post(name);
}

// Callers dereference the result unchecked, so a new scope needs a case here.
std::optional<QString>* textField(SearchPredicates& predicates, SearchScope scope) {
    switch (scope) {
    case SearchScope::title:
        return &predicates.title;
    case SearchScope::authors:
        return &predicates.authors;
    case SearchScope::journal:
        return &predicates.journal;
    case SearchScope::abstract:
        return &predicates.abstract;
    case SearchScope::notes:
        return &predicates.notes;
    case SearchScope::any:
        return &predicates.any;
    case SearchScope::untagged:
        return &predicates.toBeTagged;
    }
    return nullptr;
}

} // namespace

LibraryArrayController::LibraryArrayController(
    std::shared_ptr<platform::ManagedObjectContext> context, QObject* parent)
    : ArrayController(std::move(context), parent)
    , clock_([] { return QDateTime::currentDateTime(); }) {
    setEntityName(Paper::entityName());
}

LibraryArrayController::~LibraryArrayController() = default;

void LibraryArrayController::setUp() {
    if (hasBeenInitialised_) return;
    hasBeenInitialised_ = true;
    // Made here, on the main thread, so that two background tasks never race to make it.
    if (managedObjectContext()) backgroundContext_ = sharedContext()->newChildContext();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, common::notification::tagToggled(),
        [this](const platform::Notification&) { updateTags(); });
    forumLinks_ = std::make_unique<ForumLinkHandler>(*this);
    forumLinks_->observeForumLinks();
}

void LibraryArrayController::refresh(bool narrowing) {
    // Reusing the last result needs both a filter that only narrows and a result that is still
    // exact. The clock is read at each refresh, so the read-this-year filter follows the date.
    // Observers are told after the new filter is set.
    setFilterPredicate(predicates_.predicate(clock_()), narrowing && arrangedIsExact_);
    arrangedIsExact_ = true;
    post(common::notification::searchPredicatesUpdated());
}

void LibraryArrayController::setPredicates(const SearchPredicates& predicates) {
    predicates_ = predicates;
    refresh();
}

// While the text of a CONTAINS scope only grows, every paper the new filter keeps was kept by
// the last one: only the last result needs evaluating.
bool LibraryArrayController::narrows(const SearchPredicates& next) const {
    // search rebuilds the exclusions of the untagged scope from the text, so longer text there
    // need not keep fewer papers; these two scopes are evaluated in full.
    if (searchScope_ == SearchScope::journal || searchScope_ == SearchScope::untagged) return false;
    SearchPredicates previous = predicates_;
    std::optional<QString>* before = textField(previous, searchScope_);
    if (!before->has_value() || (*before)->isEmpty()) return false;
    SearchPredicates following = next;
    const std::optional<QString>* after = textField(following, searchScope_);
    // Typing on from "gen" to "gene" passes; going back to "gen", or changing the case to "Gene",
    // does not and means a full evaluation.
    if (!after->has_value() || !(*after)->startsWith(**before)) return false;
    *before = *after;
    // With the new text copied over, any other difference shows: if setPredicates had set title
    // and notes, a title search drops the notes, which can let papers back in.
    return previous == next;
}

void LibraryArrayController::search(const std::optional<QString>& text) {
    // Only the text fields and the exclusions are emptied; the read, PDF, has-notes and rating
    // filters stay as they are. No text leaves the scope's own field unset.
    SearchPredicates next = predicates_;
    next.title.reset();
    next.authors.reset();
    next.journal.reset();
    next.abstract.reset();
    next.notes.reset();
    next.any.reset();
    next.toBeTagged.reset();
    next.toBeTaggedExclusions.clear();
    *textField(next, searchScope_) = text;
    if (searchScope_ == SearchScope::untagged && managedObjectContext())
        // Papers already carrying a tag named in the search are not "to be tagged".
        next.toBeTaggedExclusions = tags(*managedObjectContext(), text.value_or(QString()));
    const bool narrowing = narrows(next);
    predicates_ = next;
    refresh(narrowing);
}

void LibraryArrayController::clearFilters() {
    if (predicates_.isActive()) {
        setPredicates(SearchPredicates());
        post(common::notification::ratingFilterUpdated());
    }
    if (!managedObjectContext()) return;
    const QList<Tag*> active = activeTags(*managedObjectContext());
    if (active.isEmpty()) return;
    for (Tag* tag : active)
        tag->setActive(false);
    // Its observer brings the content back to all papers; the next save stores the change.
    post(common::notification::tagToggled());
}

void LibraryArrayController::toggleReadFilter() {
    // read has three states, and unset equals neither true nor false: toggling either filter
    // replaces the other, and toggling it again clears it. The year limit is dropped whenever read
    // stops being true.
    if (predicates_.read == true) {
        predicates_.read.reset();
        predicates_.readThisYear = false;
    } else {
        predicates_.read = true;
    }
    refresh();
}

void LibraryArrayController::toggleUnreadFilter() {
    if (predicates_.read == false)
        predicates_.read.reset();
    else
        predicates_.read = false;
    predicates_.readThisYear = false;
    refresh();
}

void LibraryArrayController::toggleHasPDFFilter() {
    if (predicates_.hasPDF == true)
        predicates_.hasPDF.reset();
    else
        predicates_.hasPDF = true;
    refresh();
}

void LibraryArrayController::toggleMultiplePDFsFilter() {
    predicates_.hasMultiplePDFs = !predicates_.hasMultiplePDFs;
    refresh();
    // Tests whether hasPDF holds a value, not which one: the has-PDF and the no-PDF filter both
    // give way. This is a second step with its own refresh, so observers are told twice.
    if (predicates_.hasMultiplePDFs && predicates_.hasPDF) {
        predicates_.hasPDF.reset();
        refresh();
    }
}

void LibraryArrayController::toggleNoPDFFilter() {
    if (predicates_.hasPDF == false) {
        predicates_.hasPDF.reset();
        refresh();
        return;
    }
    predicates_.hasPDF = false;
    refresh();
    // Turning the filter on also ends the multiple-PDFs filter, as a paper cannot meet both;
    // turning it off, above, leaves that one alone.
    if (predicates_.hasMultiplePDFs) {
        predicates_.hasMultiplePDFs = false;
        refresh();
    }
}

void LibraryArrayController::toggleHasNotesFilter() {
    if (predicates_.hasNotes == true)
        predicates_.hasNotes.reset();
    else
        predicates_.hasNotes = true;
    refresh();
}

void LibraryArrayController::toggleNoNotesFilter() {
    if (predicates_.hasNotes == false)
        predicates_.hasNotes.reset();
    else
        predicates_.hasNotes = false;
    refresh();
}

void LibraryArrayController::setRatingFilter(int level) {
    if (level != 0)
        predicates_.rating = qint16(level);
    else
        predicates_.rating.reset();
    post(common::notification::ratingFilterUpdated());
    refresh();
}

void LibraryArrayController::updateTags() {
    QElapsedTimer timer;
    timer.start();
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context) {
        setContent({});
    } else {
        activeTags_ = storagekit::readForDisplay([&] { return activeTags(*context); });
        // Unset means no restriction; an empty set means no paper at all, as when the look-up
        // succeeds but finds no paper with the active tags.
        std::optional<QSet<platform::ManagedObject*>> members;
        if (const std::optional<QList<Paper*>> tagged = papers(*context, activeTags_)) {
            members.emplace();
            for (Paper* paper : *tagged)
                members->insert(paper);
        } else {
            // Emptied as well so that contentAdmits goes by the same tags as the content and lets
            // every inserted paper in.
            activeTags_.clear(); // a failed look-up shows all papers
        }
        // All papers are fetched once; inserts and deletes keep them current from then on.
        if (!followsEntity()) {
            // The abstract, notes and "Any" scopes read every paper's further data: it is read
            // in one pass beside the papers, not record by record at the first such search.
            context->loadInBackground(Supplementary::entityName());
            fetchContent();
        }
        setContentMembers(std::move(members));
    }
    basekit::log::ui().debug(platform::LogMessage("Updating tags: ") + timer.elapsed() + " ms");
}

bool LibraryArrayController::contentAdmits(const platform::ManagedObject& inserted) const {
    // Uses the tags of the last updateTags, which the current content was built from. With tags A
    // and B active, a paper carrying only A stays out; with none active, the loop is skipped and
    // every paper is admitted.
    for (const Tag* tag : activeTags_)
        if (!inserted.containsObject(QStringLiteral("tags"), tag)) return false;
    return true;
}

void LibraryArrayController::contextObjectsDidChange(const platform::ObjectsChange& change) {
    ArrayController::contextObjectsDidChange(change);
    // An edited paper may now match a filter that left it out. If a notes search for "gen" hid it
    // and its notes then gained "gene", narrowing to "gene" would miss it; the next refresh
    // therefore evaluates all the content.
    if (!change.updated.isEmpty() || !change.refreshed.isEmpty()) arrangedIsExact_ = false;
}

MailComposer& LibraryArrayController::mailComposer() {
    // A composer that was set wins and must outlive its use here; the default is made only when
    // first needed, and kept.
    if (mailComposer_) return *mailComposer_;
    if (!defaultMailComposer_) defaultMailComposer_ = std::make_unique<XdgEmailComposer>();
    return *defaultMailComposer_;
}

std::optional<SharingItems> LibraryArrayController::sharingItems(bool includingAttachments) const {
    return app::sharingItems(selectedObjects(), includingAttachments);
}

QMenu* LibraryArrayController::sharingMenu(QWidget* parent) {
    const std::optional<SharingItems> items = sharingItems(true);
    if (!items) return nullptr;
    QMenu* menu = makeSharingMenu(*items, mailComposer(), parent);
    // The menu deletes itself on closing, so the pointer handed out must not be used after that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

QMenu* LibraryArrayController::shareSelection(QWidget* sender) {
    basekit::log::ui().log("Share selection");
    QMenu* menu = sharingMenu(sender);
    if (menu && sender) menu->popup(sender->mapToGlobal(sender->rect().bottomLeft()));
    return menu;
}

void LibraryArrayController::shareSelectionByEmail() {
    // A count that failed stops the sharing at the event loop: the mail would go without the
    // choice of the recipients the user keeps.
    const int recipients =
        managedObjectContext()
            ? storagekit::countOfObjects(*managedObjectContext(), Recipient::entityName())
            : 0;
    basekit::log::ui().log(
        platform::LogMessage("Share selection by email ") +
        (recipients > 0 ? platform::LogMessage(" (choose recipients)") : platform::LogMessage("")));
    if (recipients > 0) {
        ChooseRecipientsWindow& window = chooseRecipientsWindow();
        window.show();
        window.raise();
        window.activateWindow();
        return;
    }
    composeEmail({}, true);
}

void LibraryArrayController::composeEmail(const QStringList& addresses, bool includingAttachments) {
    // The selection is read when the mail is composed, so after the recipients window it is the
    // selection at sending that counts.
    const std::optional<SharingItems> items = sharingItems(includingAttachments);
    if (!items) return;
    mailComposer().compose(
        {addresses, common::texts::emailSubject(), items->body, items->attachments});
}

ChooseRecipientsWindow& LibraryArrayController::chooseRecipientsWindow() {
    if (!chooseRecipientsWindow_) {
        const QList<Recipient*> recipients =
            managedObjectContext() ? storagekit::readForDisplay([this] {
                return recipientsSortedByLabel(*managedObjectContext());
            })
                                   : QList<Recipient*>();
        // The recipients are read once, when the window is first made. The window belongs to this
        // controller, which keeps the captured pointer valid for the callback.
        chooseRecipientsWindow_ =
            std::make_unique<ChooseRecipientsWindow>(std::make_unique<EmailRecipientsViewModel>(
                [this](const QStringList& addresses, bool includeAttachments) {
                    composeEmail(addresses, includeAttachments);
                },
                recipients, sharedContext()));
    }
    return *chooseRecipientsWindow_;
}

} // namespace app

/*
 * Keeps a table of tags, the count of papers beside each and the menus that act on them in step
 * with the object context, the papers table and the stored settings. Notifications and context
 * changes are merged into one deferred recount, whose result reaches the table through the array
 * controller and its model. Selection runs both ways between the table and the array controller,
 * and restoring_ stops one direction from echoing into the other. The tag actions work on the
 * clicked or the selected tag, and those that change it post a notification that leads back to the
 * recount.
 */
#include "app/window/TagsViewController.h"

#include "app/model/LibraryQueries.h"
#include "app/model/Paper.h"
#include "app/model/Tag.h"
#include "app/model/TagQueries.h"
#include "app/text/TemplateExpander.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/RenameTagViewController.h"
#include "app/window/TableSelection.h"
#include "app/window/TagsArrayController.h"
#include "app/window/TagsTableModel.h"
#include "app/window/TagsTableView.h"

#include "basekit/Loggers.h"
#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "common/TagSidebarTexts.h"
#include "common/TemplateLiterals.h"
#include "deskkit/MenuUpdates.h"
#include "deskkit/Navigation.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectsChange.h"
#include "storagekit/ContextHelpers.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelection>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace app {

namespace notification = common::notification;
namespace texts = common::texts;

namespace {

void post(const QString& name, const QVariantMap& userInfo = {}) {
    platform::NotificationCenter::defaultCenter().post(name, userInfo);
}

void log(const platform::LogMessage& message) {
    basekit::log::ui().log(message);
}

QString labelOrNil(const Tag& tag) {
    return tag.label().value_or(QStringLiteral("nil"));
}

// A QList of Paper pointers does not convert to a QList of base pointers, so the list is rebuilt
// element by element.
QList<platform::ManagedObject*> objects(const QList<Paper*>& papers) {
    return QList<platform::ManagedObject*>(papers.cbegin(), papers.cend());
}

// Whether the change can alter a tag's count of papers, whatever made it (an edit, Undo or Redo,
// a child context's push from an import, a restore or a peer): a paper or tag that came, went
// or was read again, a paper's tags or a tag's papers or active flag written.
bool changesTagCounts(const platform::ObjectsChange& change) {
    const QString paperEntity = Paper::entityName();
    const QString tagEntity = Tag::entityName();
    const auto isPaperOrTag = [&](const platform::ManagedObject* object) {
        const QString& entity = object->entity().name();
        return entity == paperEntity || entity == tagEntity;
    };
    // An insertion, deletion or refresh counts whatever keys it touched, so the keys are looked at
    // only when none of these lists holds a paper or tag.
    for (const QList<platform::ManagedObject*>* objects :
         {&change.inserted, &change.deleted, &change.refreshed})
        if (std::any_of(objects->cbegin(), objects->cend(), isPaperOrTag)) return true;
    const QString papersKey = QStringLiteral("papers");
    const QString tagsKey = QStringLiteral("tags");
    const QString activeKey = QStringLiteral("active");
    // A paper whose title alone was written matches neither line and gives false, so such an edit
    // costs no recount. Both ends of the relation are tested, since the change may be recorded
    // under either.
    return change.changedKeys.any(
        [&](const platform::ManagedObject* object, const QStringList& keys) {
            const QString& entity = object->entity().name();
            return (entity == paperEntity && keys.contains(tagsKey)) ||
                   (entity == tagEntity && (keys.contains(papersKey) || keys.contains(activeKey)));
        });
}

} // namespace

const QList<int>& TagsViewController::minimumCounts() {
    static const QList<int> counts = {1, 2, 3, 5, 10, 20};
    return counts;
}

// context_ is copied from the parameter before the array controller's initialiser moves it away.
// Members are initialised in the order the header declares them, so context_ must stay declared
// ahead of arrayController_.
TagsViewController::TagsViewController(std::shared_ptr<platform::ManagedObjectContext> context,
                                       LibraryArrayController* papers, QObject* parent)
    : QObject(parent)
    , context_(context)
    , papers_(papers)
    , arrayController_(std::make_unique<TagsArrayController>(std::move(context))) {
    arrayController_->fetchContent();
    model_ = new TagsTableModel(*arrayController_, this);
    // Made without a parent: the destructor deletes it unless some other widget has adopted it by
    // then.
    table_ = new TagsTableView;
    table_->setModel(model_);
    table_->horizontalHeader()->setSectionResizeMode(TagsTableModel::Label, QHeaderView::Stretch);
    // A fixed width: measuring the counts would read every row at each recount.
    table_->horizontalHeader()->setSectionResizeMode(TagsTableModel::Count, QHeaderView::Fixed);
    table_->horizontalHeader()->resizeSection(TagsTableModel::Count, 56);

    // The counts first, so that the minimum and the order see them.
    recountTags();
    // This also applies the stored minimum, so the array controller and the model must exist by
    // now.
    setUpHeaderMenu();
    applyHiddenCounts();
    connect(&platform::UserDefaults::standard(), &platform::UserDefaults::keyChanged, this,
            [this](const QString& key) {
                if (key == common::settings::hideTagCounts()) applyHiddenCounts();
            });
    // The first key splits the active tags from the others; the label only orders tags within each
    // of the two groups.
    arrayController_->setSortDescriptors(
        {platform::SortDescriptor(QStringLiteral("active"), false),
         platform::SortDescriptor(QStringLiteral("lowerCaseLabel"), true)});

    // The second click of a double click comes as an event of its own, not as a press, so the tag
    // is taken from the index given here and not from the last rowPressed.
    connect(table_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        clickedTag_ = model_->tagAt(index.row());
        doubleClick();
    });
    // The table emits this before its base class handles the press, so clickedTag_ is already set
    // when a selection change follows from the same click.
    connect(table_, &TagsTableView::rowPressed, this,
            [this](int row) { clickedTag_ = model_->tagAt(row); });
    connect(table_, &TagsTableView::toggleRequested, this, [this] { toggleSelectedTag(); });
    connect(table_, &TagsTableView::copyRequested, this, [this] { copy(); });
    // A scroll area reports this position in viewport coordinates, so indexAt and the viewport's
    // mapToGlobal both take it as it is.
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = contextMenu(table_->indexAt(at).row());
        menu->popup(table_->viewport()->mapToGlobal(at));
    });
    connect(table_->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                headerMenu_->popup(table_->horizontalHeader()->mapToGlobal(at));
            });
    // setModel gives the table a new selection model, so this has to come after it; setting a
    // model again would leave the connection on the old one.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { takeTableSelection(); });
    connect(model_, &TagsTableModel::rowsRearranged, this, [this] { restoreTableSelection(); });
    // takeTableSelection and selectTag write to the array controller with restoring_ set and are
    // skipped here. Otherwise a click would be written back to the table while the table is still
    // reporting it.
    connect(arrayController_.get(), &platform::ArrayController::selectionDidChange, this, [this] {
        if (!restoring_) restoreTableSelection();
    });

    auto& centre = platform::NotificationCenter::defaultCenter();
    // A missing entry gives a null pointer and an object of another type fails the cast, so both
    // stop at the return below.
    centre.addObserver(this, notification::toggleTag(), [this](const platform::Notification& n) {
        auto* tag = dynamic_cast<Tag*>(
            n.userInfo.value(notification::key::tag()).value<platform::ManagedObject*>());
        if (!tag) return;
        // After the papers table has switched the tag.
        QTimer::singleShot(0, this, [this, tag] { selectTag(*tag); });
    });
    // The recount is queued before the scroll, so the rows are in their new places when the
    // selected one is brought into view, unless a further request has replaced that recount.
    centre.addObserver(this, notification::tagToggled(), [this](const auto&) {
        scheduleRecount();
        QTimer::singleShot(0, this, [this] { scrollToSelection(); });
    });
    centre.addObserver(this, notification::tagUpdated(),
                       [this](const auto&) { scheduleRecount(); });
    centre.addObserver(this, notification::searchPredicatesUpdated(),
                       [this](const auto&) { scheduleRecount(); });
    // Undo, Redo and merges change the tags of papers without any of those notifications.
    if (context_)
        connect(context_.get(), &platform::ManagedObjectContext::objectsDidChange, this,
                [this](const platform::ObjectsChange& change) {
                    if (!changesTagCounts(change)) return;
                    // Done for each relevant change at once, while the recount waits and may be
                    // replaced by a later one. A replaced recount therefore loses no invalidation.
                    invalidateTagPaperCounts(*context_);
                    scheduleRecount();
                });
}

// The table lets go of the model before the model is deleted, and both steps happen while
// arrayController_, which the model was built on, is still alive: members are destroyed after this
// body. table_ is a QPointer, so a table already deleted by its parent reads as null, and one that
// still has a parent is left to it.
TagsViewController::~TagsViewController() {
    if (table_) table_->setModel(nullptr);
    delete model_;
    if (table_ && !table_->parent()) delete table_;
}

TagsTableView* TagsViewController::tableView() const {
    return table_;
}

RenameTagViewController* TagsViewController::renamePopover() const {
    return renamePopover_;
}

platform::ManagedObjectContext* TagsViewController::managedObjectContext() const {
    return context_.get();
}

// A tag deleted since the press counts as none, so the actions end at their null test.
Tag* TagsViewController::clickedTag() const {
    return clickedTag_ && !clickedTag_->isDeleted() ? clickedTag_ : nullptr;
}

// The array controller is asked and not the table, so the answer does not depend on whether the
// table's selection has been restored yet.
Tag* TagsViewController::selectedTag() const {
    const QList<platform::ManagedObject*> selected = arrayController_->selectedObjects();
    return selected.isEmpty() ? nullptr : dynamic_cast<Tag*>(selected.first());
}

TagsViewController::TagCountScope TagsViewController::tagCountScope() {
    const qint64 stored =
        platform::UserDefaults::standard().integerForKey(common::settings::tagCountScope());
    // The range is tested before the cast: a stored 7 becomes allFilters here, where a bare cast
    // would give a value that no case in papersForScope names.
    return stored >= 0 && stored <= 3 ? TagCountScope(stored) : TagCountScope::allFilters;
}

// Counting

// One recount however many reasons arrive together (an edit both posts and changes the model),
// made where the last one was queued, so after everything queued before it.
void TagsViewController::scheduleRecount() {
    // Each call takes the next number, and its timer recounts only if no later call was made. With
    // calls numbered 5, 6 and 7 waiting, the timers of 5 and 6 find 7 in recountRequests_ and do
    // nothing.
    const quint64 request = ++recountRequests_;
    QTimer::singleShot(0, this, [this, request] {
        if (request == recountRequests_) recountTags();
    });
}

// The scope is read when the count is made, not when it was requested, so a recount queued before
// a change of scope still counts by the new one.
void TagsViewController::recountTags() {
    arrayController_->recount(
        storagekit::readForDisplay([this] { return papersForScope(tagCountScope()); }));
}

QList<platform::ManagedObject*> TagsViewController::allPapers() {
    if (!context_) return {};
    return storagekit::arrayOfObjects(*context_, Paper::entityName());
}

// The scope none ignores the active tags as well as the filters. The two middle scopes fetch
// afresh from the context, combining the active tags with part of the papers table's predicates.
// allFilters leaves the switch and takes over what the papers table already shows, where it can.
QList<platform::ManagedObject*> TagsViewController::papersForScope(TagCountScope scope) {
    if (!context_) return {};
    switch (scope) {
    case TagCountScope::none:
        return allPapers();
    case TagCountScope::ratingsOnly:
        return papersWithActiveTags(papers_ ? papers_->predicates().ratingPredicate()
                                            : std::nullopt);
    case TagCountScope::filtersExcludingSearch:
        return papersWithActiveTags(
            papers_ ? papers_->predicates().predicateExcludingSearch(QDateTime::currentDateTime())
                    : std::nullopt);
    case TagCountScope::allFilters:
        break;
    }
    // An empty table stands for what it shows only while something narrows it; otherwise it
    // has not been filled yet. The active tags are fetched only when the table cannot tell.
    if (papers_ && (!papers_->arrangedObjects().isEmpty() || papers_->filterPredicate()))
        return papers_->arrangedObjects();
    const QList<Tag*> active = activeTags(*context_);
    // Here the table is empty and has no filter predicate. An active tag is the other thing that
    // can narrow it, so with one the empty result stands and the counts drop to nothing.
    if (papers_ && !active.isEmpty()) return papers_->arrangedObjects();
    // From here on there is either no papers table or no active tag. When the lookup by active
    // tags gives no list at all, every paper is counted.
    if (const std::optional<QList<Paper*>> tagged = papers(*context_, active))
        return objects(*tagged);
    return allPapers();
}

// Each active tag adds a condition of its own and a paper must meet them all: with two active tags
// and a rating predicate, that makes three. Without tags or predicate the list stays empty and the
// papers are fetched unconditionally.
QList<platform::ManagedObject*>
TagsViewController::papersWithActiveTags(const std::optional<platform::Predicate>& predicate) {
    if (!context_) return {};
    QList<platform::Predicate> conditions;
    for (const Tag* tag : activeTags(*context_))
        conditions << platform::Predicate::objectIn(tag, QStringLiteral("tags"));
    if (predicate) conditions << *predicate;
    if (conditions.isEmpty()) return allPapers();
    return storagekit::arrayOfObjects(*context_, Paper::entityName(),
                                      platform::Predicate::all(conditions));
}

// Changes what is listed but stores nothing. showTag relies on this to lower the minimum for the
// moment without overwriting the user's setting.
void TagsViewController::setTagCountFilter(qint64 minimum) {
    log(platform::LogMessage("Show tags \u2265") + minimum);
    arrayController_->setMinimumCount(minimum);
    // A minimum of 1 keeps the plain header; 5 gives the one that names the 5.
    model_->setCountHeader(minimum < 2 ? texts::tagCountColumn()
                                       : texts::tagCountColumnAtLeast(minimum));
}

// The setting is written first because recountTags reads the scope back from it. The recount runs
// directly and not through scheduleRecount, so the new counts are in place on return.
void TagsViewController::setTagCountScope(int scope) {
    if (scope < 0 || scope > 3) return;
    platform::UserDefaults::standard().set(common::settings::tagCountScope(), scope);
    recountTags();
}

// The stored value is the one setUpHeaderMenu applies the next time a controller is made.
void TagsViewController::showTagsWithGreaterOrEqualTo(int minimum) {
    setTagCountFilter(minimum);
    platform::UserDefaults::standard().set(common::settings::tagCountFilter(), minimum);
}

// Menus

void TagsViewController::setUpHeaderMenu() {
    headerMenu_ = new QMenu(table_);
    QFont small = headerMenu_->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    headerMenu_->setFont(small);
    for (int minimum : minimumCounts()) {
        QAction* item = headerMenu_->addAction(texts::showTagsWithAtLeast(minimum));
        // The refresh below compares this number with the applied minimum. The item that hides the
        // counts carries no data, which keeps it out of that comparison.
        item->setData(minimum);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this,
                [this, minimum] { showTagsWithGreaterOrEqualTo(minimum); });
    }
    headerMenu_->addSeparator();
    hideCountsItem_ = headerMenu_->addAction(texts::hideTagCounts());
    hideCountsItem_->setCheckable(true);
    // Only the setting is written; the keyChanged handler connected in the constructor then hides
    // or shows the column. A change of the setting from elsewhere takes the same path.
    connect(hideCountsItem_, &QAction::triggered, this, [](bool hide) {
        platform::UserDefaults::standard().set(common::settings::hideTagCounts(), hide);
    });
    // The check marks follow the settings each time the menu opens.
    deskkit::keepMenuCurrent(*headerMenu_, [this] {
        // The applied minimum is read, not the stored one, as showTag may have set it to 1 without
        // storing it. A minimum that is not on offer, such as 4, leaves every number unchecked.
        const qint64 minimum = arrayController_->minimumCount();
        const TagCountScope scope = tagCountScope();
        for (QAction* item : headerMenu_->actions())
            if (item->isCheckable() && item->data().isValid() && item != hideCountsItem_)
                item->setChecked(item->data().toInt() == minimum);
        for (QAction* item : std::as_const(scopeItems_))
            item->setChecked(TagCountScope(item->data().toInt()) == scope);
        hideCountsItem_->setChecked(
            platform::UserDefaults::standard().boolForKey(common::settings::hideTagCounts()));
    });

    // With nothing stored the list starts at a minimum of 1.
    setTagCountFilter(platform::UserDefaults::standard()
                          .optionalInteger(common::settings::tagCountFilter())
                          .value_or(1));
    // Must follow the creation of hideCountsItem_, which marks the place where the submenu goes
    // in.
    addTagCountScopeMenu();
}

void TagsViewController::addTagCountScopeMenu() {
    auto* scopes = new QMenu(texts::tagCountsAdjustedBy(), headerMenu_);
    for (TagCountScope scope : {TagCountScope::none, TagCountScope::ratingsOnly,
                                TagCountScope::filtersExcludingSearch, TagCountScope::allFilters}) {
        QAction* item = scopes->addAction(texts::tagCountScopeTitle(int(scope)));
        item->setData(int(scope));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, scope] { setTagCountScope(int(scope)); });
        // Kept so that the header menu and this submenu can each renew the check marks when they
        // open.
        scopeItems_ << item;
    }
    deskkit::keepMenuCurrent(*scopes, [this] {
        for (QAction* item : std::as_const(scopeItems_))
            item->setChecked(TagCountScope(item->data().toInt()) == tagCountScope());
    });
    // The submenu and a separator go before "Hide Tag Counts".
    QAction* separator = headerMenu_->insertSeparator(hideCountsItem_);
    // The order from top to bottom becomes: the minimums, a separator, this submenu, the new
    // separator, then the item that hides the counts.
    headerMenu_->insertMenu(separator, scopes);
}

void TagsViewController::applyHiddenCounts() {
    table_->setColumnHidden(TagsTableModel::Count, platform::UserDefaults::standard().boolForKey(
                                                       common::settings::hideTagCounts()));
}

QMenu* TagsViewController::contextMenu(int clickedRow) {
    // Set again here, since the menu can be asked for without a press on the row, for example from
    // the keyboard.
    clickedTag_ = model_->tagAt(clickedRow);
    // A menu that was shown and closed has deleted itself through WA_DeleteOnClose, and the
    // QPointer is null. This removes one that is still open or was never shown, so at most one
    // exists.
    delete contextMenu_;
    contextMenu_ = new QMenu(table_);
    contextMenu_->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this](const QString& title, void (TagsViewController::*action)()) {
        connect(contextMenu_->addAction(title), &QAction::triggered, this,
                [this, action] { (this->*action)(); });
    };
    add(texts::toggleTagFilter(), &TagsViewController::toggleFilter);
    add(texts::renameTag(), &TagsViewController::renameTag);
    add(texts::duplicateTag(), &TagsViewController::duplicateTag);
    add(texts::removePapersFromTag(), &TagsViewController::untagPapers);
    add(texts::deleteTag(), &TagsViewController::deleteTag);
    contextMenu_->addSeparator();
    add(texts::searchUntaggedForTag(), &TagsViewController::searchUntagged);
    add(texts::showTagNotes(), &TagsViewController::showNotes);
    contextMenu_->addSeparator();
    // This entry and the next act on the selected tag, while those above start from the clicked
    // one.
    add(texts::copyTagURLs(), &TagsViewController::copy);
    add(texts::copyTagMarkdown(), &TagsViewController::copyMarkdown);
    return contextMenu_;
}

// Actions

void TagsViewController::toggleSelectedTag() {
    // Only a request: the tag's active flag is not touched here. The tag travels as a
    // ManagedObject pointer because that is the type the constructor's observer reads from the
    // variant before casting down.
    if (Tag* tag = selectedTag())
        post(notification::toggleTag(),
             {{notification::key::tag(),
               QVariant::fromValue(static_cast<platform::ManagedObject*>(tag))}});
}

void TagsViewController::doubleClick() {
    if (Tag* tag = clickedTag())
        post(notification::toggleTag(),
             {{notification::key::tag(),
               QVariant::fromValue(static_cast<platform::ManagedObject*>(tag))}});
}

void TagsViewController::toggleFilter() {
    Tag* tag = clickedTag();
    if (!tag) return;
    log("Toggle filter: " + platform::quotedForLog(tag->description(), platform::logQuoteLength));
    // Unlike doubleClick, which asks for the switch with toggleTag, this makes it directly and
    // reports it as done with tagToggled, which brings the recount and the scroll.
    tag->setActive(!tag->active());
    post(notification::tagToggled());
}

void TagsViewController::renameTag() {
    Tag* tag = clickedTag();
    if (!tag) return;
    log("Rename tag: " + platform::quotedForLog(labelOrNil(*tag), platform::logQuoteLength));
    // At most one popover is open; renaming a second tag closes the first one's.
    if (renamePopover_) renamePopover_->close();
    renamePopover_ = new RenameTagViewController(*tag, table_);
    // The row is looked up from the tag, as a recount may have moved it since the click.
    const int at = int(arrayController_->arrangedObjects().indexOf(tag));
    // With the counts hidden the second rectangle is empty and the union is the label's cell
    // alone, so the popover opens at the right end of the visible row either way.
    const QRect row = table_->visualRect(model_->index(at, 0))
                          .united(table_->visualRect(model_->index(at, TagsTableModel::Count)));
    renamePopover_->present(table_->viewport()->mapToGlobal(QPoint(row.right(), row.center().y())));
}

void TagsViewController::duplicateTag() {
    Tag* tag = clickedTag();
    if (!tag || !tag->managedObjectContext()) return;
    log("Duplicate tag: " + platform::quotedForLog(labelOrNil(*tag), platform::logQuoteLength));
    platform::ManagedObjectContext& context = *tag->managedObjectContext();
    auto* copy = context.insertObject<Tag>(Tag::entityName());
    // A tag without a label is copied under the label for new tags, with the same suffix. Beyond
    // the label only the papers are carried over; the copy's active flag is not set here.
    copy->setLabel(tag->label().value_or(texts::newTagLabel()) + texts::copiedTagSuffix());
    for (Paper* paper : tag->paperSet())
        copy->addPapersObject(paper);
    // Invalidated before the post, so that the recount it schedules does not start from counts
    // that leave out the copy.
    invalidateTagPaperCounts(context);
    post(notification::tagUpdated());
}

void TagsViewController::untagPapers() {
    Tag* tag = clickedTag();
    if (!tag || !tag->managedObjectContext()) return;
    log("Remove papers from tag: " +
        platform::quotedForLog(labelOrNil(*tag), platform::logQuoteLength));
    platform::ManagedObjectContext& context = *tag->managedObjectContext();
    // Only the links go: the tag stays in the list of objects and the papers themselves are not
    // deleted.
    for (Paper* paper : tag->paperSet())
        tag->removePapersObject(paper);
    // The pending changes are processed and the counts invalidated before the post, so that its
    // receivers come after both.
    context.processPendingChanges();
    invalidateTagPaperCounts(context);
    post(notification::tagUpdated());
}

void TagsViewController::deleteTag() {
    Tag* tag = clickedTag();
    if (!tag || !tag->managedObjectContext()) return;
    log("Delete tag: " + platform::quotedForLog(labelOrNil(*tag), platform::logQuoteLength));
    platform::ManagedObjectContext& context = *tag->managedObjectContext();
    bool deleted = false;
    storagekit::stoppedByFailedRead("Delete tag", [&] {
        context.deleteObject(tag);
        // Reached only if deleteObject returns. A deletion cut short by a failed read leaves the
        // flag false, and no notification is posted for a tag that is still there.
        deleted = true;
    });
    if (!deleted) return;
    context.processPendingChanges();
    post(notification::tagToggled());
    post(notification::refreshLibrary());
}

void TagsViewController::searchUntagged() {
    Tag* tag = clickedTag();
    // The search is sent the label and not the tag, so a tag without one has nothing to search
    // for.
    if (!tag || !tag->label()) return;
    log("Search by tag: " + platform::quotedForLog(*tag->label(), platform::logQuoteLength));
    post(notification::search(), {{notification::key::untagged(), *tag->label()}});
}

void TagsViewController::showNotes() {
    Tag* tag = clickedTag();
    if (!tag) tag = selectedTag();
    if (!tag || !notesHandler_) return;
    // The handler gets only the papers that papersRatedThreeOrMore returns, and is called even
    // when that list is empty.
    notesHandler_(tag->papersRatedThreeOrMore(), tag);
}

void TagsViewController::copy() {
    Tag* tag = selectedTag();
    if (!tag) return;
    QStringList urls;
    // Papers without a URL are passed over, so there may be fewer lines than papers.
    for (const Paper* paper : tag->papersRatedThreeOrMore())
        if (const std::optional<QUrl> url = paper->url()) urls << url->toString(QUrl::FullyEncoded);
    // Returning here leaves the clipboard as it was instead of emptying it.
    if (urls.isEmpty()) return;
    QGuiApplication::clipboard()->setText(urls.join(QLatin1Char('\n')));
}

void TagsViewController::copyMarkdown() {
    Tag* tag = selectedTag();
    if (!tag) return;
    // Inside this method the name hides the namespace alias texts used elsewhere in the file.
    QStringList texts;
    for (const Paper* paper : tag->papersRatedThreeOrMore()) {
        if (!paper->hasNotes()) continue;
        // Every " ()" is taken out of the expanded text, so "Title ()" becomes "Title".
        texts << expandTemplate(*paper, common::templates::markdownForClipboard(), false, {})
                     .remove(QStringLiteral(" ()"));
    }
    if (texts.isEmpty()) return;
    // The rule stands only between entries: two papers give one rule and a single paper none.
    QGuiApplication::clipboard()->setText(texts.join(QStringLiteral("\n\n----\n\n")));
}

// Selection and focus

void TagsViewController::selectTag(Tag& tag) {
    // The flag keeps the selectionDidChange handler quiet, and the call at the end then updates
    // the table once, even if the array controller saw no change. The flag is a plain bool, not a
    // counter: restoreTableSelection clears it on its way out, so it is called after this span and
    // not within it.
    restoring_ = true;
    arrayController_->setSelectedObjects({&tag});
    restoring_ = false;
    restoreTableSelection();
}

void TagsViewController::focusTagList() {
    table_->setFocus(Qt::ShortcutFocusReason);
    // An existing selection is kept. restoring_ is left alone here, so the selectionDidChange
    // handler carries the first row over to the table.
    if (arrayController_->selectionIndexes().isEmpty() &&
        !arrayController_->arrangedObjects().isEmpty())
        arrayController_->setSelectionIndexes({0});
    scrollToSelection();
}

void TagsViewController::showTag(const QString& label) {
    log("Show tag with label: " + platform::quotedForLog(label, platform::logQuoteLength));
    // Lowered before the lookup: with a minimum of 5 applied, a tag with two papers would be
    // missing from arrangedObjects and the test below would give up. A tag that no counted paper
    // carries stays unlisted even so, and the selection is then left as it was.
    setTagCountFilter(1);
    if (!context_) return;
    Tag* found = tag(*context_, label);
    if (!found || !arrayController_->arrangedObjects().contains(found)) return;
    selectTag(*found);
    scrollToSelection();
}

void TagsViewController::scrollToSelection() {
    // Queued calls can arrive after the table's parent has deleted it, hence the test.
    if (table_) deskkit::scrollToSelectedRow(*table_, true, true);
}

void TagsViewController::takeTableSelection() {
    if (restoring_) return;
    QList<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows promises no order, so the rows are sorted before they are handed on.
    std::sort(rows.begin(), rows.end());
    restoring_ = true;
    arrayController_->setSelectionIndexes(rows);
    restoring_ = false;
}

void TagsViewController::restoreTableSelection() {
    if (!table_) return;
    // While this is set, takeTableSelection ignores the selection changes made here, which would
    // otherwise be sent back to the array controller they came from.
    restoring_ = true;
    selectRowsQuietly(*table_, arrayController_->selectionIndexes());
    restoring_ = false;
}

} // namespace app

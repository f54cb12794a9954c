/*
 * Fills a main window with the split view, toolbar and status line, and passes requests between
 * these widgets, the application's notifications and the library's array controller. Typed text
 * goes from the search field through search() to the array controller, while searches asked for
 * elsewhere arrive as notifications, are written into the field by handleSearch() and run through
 * setSearch(). Both paths then announce the new term. The scope, predicates and selection are held
 * by the array controller, and the toolbar is refreshed by reading them again after each relevant
 * notification. The constructor's order matters, because later steps and the observers use the
 * split view and toolbar items without checking them.
 */
#include "app/window/LibraryWindowController.h"

#include "app/detail/DetailEnvironment.h"
#include "app/detail/DetailTabViewController.h"

#include "app/model/Paper.h"
#include "app/model/TagQueries.h"
#include "app/window/FilterMenus.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/LibrarySplitViewController.h"
#include "app/window/LibraryViewController.h"
#include "app/window/MenuUpdater.h"
#include "app/window/PapersTableView.h"
#include "app/window/TagsViewController.h"

#include "basekit/Loggers.h"
#include "common/NotificationNames.h"
#include "common/ShellTexts.h"
#include "common/WindowTexts.h"
#include "deskkit/Colors.h"
#include "deskkit/HighlightingSearchField.h"
#include "deskkit/PlainText.h"
#include "deskkit/RatingIndicator.h"
#include "deskkit/WindowHelpers.h"
#include "platform/notify/NotificationCenter.h"
#include "storagekit/ContextHelpers.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {

namespace notification = common::notification;

namespace {

const QString& label(SearchScope scope) {
    return common::texts::searchScopeLabel(int(scope));
}

// A toolbar icon drawn from a symbol of the font, so the toolbar needs no icon theme.
QIcon symbolIcon(QChar symbol, const QPalette& palette) {
    // Drawn at 48 pixels while the toolbar shows icons at 24, so a screen with a scale of 2 still
    // gets one drawn pixel for each of its own.
    QPixmap pixmap(48, 48);
    // A new pixmap's contents are undefined, so it must be cleared before anything is painted on
    // it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setPixelSize(36);
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QString(symbol));
    return QIcon(pixmap);
}

// The text as rich text, each run in its own style, for a label.
QString richText(const basekit::AttributedString& text) {
    // insertText takes plain text and toHtml escapes it, so a run holding "a < b" reaches the
    // label as those characters and not as markup.
    QTextDocument document;
    QTextCursor cursor(&document);
    for (const basekit::TextRun& run : text.runs())
        cursor.insertText(run.text, run.format);
    return document.toHtml();
}

} // namespace

LibraryWindowController::LibraryWindowController(
    QMainWindow& window, std::shared_ptr<platform::ManagedObjectContext> context, QObject* parent)
    : QObject(parent)
    , window_(&window) {
    // The split view comes first: the toolbar's handlers, the menus and the library accessors
    // below all go through it.
    split_ = new LibrarySplitViewController(context, this);
    split_->detailView()->environment().focusSearchField = [this] { focusSearchField(); };
    window.setCentralWidget(split_->splitView());
    // Must run before the observers are added and before validateToolbarItems(), which use the
    // search field, rating indicator and actions without null checks.
    buildToolbar();
    filterMenus_ = new FilterMenus(*split_, this);
    // The context is moved here, so this has to stay its last use in the constructor; the split
    // view took its copy above.
    menuUpdater_ = new MenuUpdater(*split_, std::move(context), this);

    auto* find = new QShortcut(QKeySequence::Find, &window);
    connect(find, &QShortcut::activated, this, [this] { focusSearchField(); });
    auto* tags = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), &window);
    connect(tags, &QShortcut::activated, this, [this] { split_->focusTagList(); });

    auto& centre = platform::NotificationCenter::defaultCenter();
    centre.addObserver(this, notification::search(),
                       [this](const platform::Notification& n) { handleSearch(n); });
    centre.addObserver(this, notification::selectPaper(), [this](const platform::Notification& n) {
        const QVariant value = n.userInfo.value(notification::key::paper());
        // A missing key, or a value of another type, gives a null pointer, and the cast also gives
        // null for a managed object that is not a paper. All of these requests are dropped.
        auto* paper = dynamic_cast<Paper*>(value.value<platform::ManagedObject*>());
        if (paper) select(*paper);
    });
    centre.addObserver(this, notification::ratingFilterUpdated(), [this](const auto&) {
        // The indicator is read back on the next turn of the event loop, after the code that
        // posted the change has returned. With this as the timer's context, the call is dropped if
        // the controller has been destroyed meanwhile.
        QTimer::singleShot(0, this, [this] { updateRatingIndicator(); });
    });
    centre.addObserver(this, notification::resetView(), [this](const auto&) { resetView(); });
    // Both sharing notifications are registered again in the loop below, so each also brings the
    // other toolbar items up to date.
    centre.addObserver(this, notification::enableSharingToolbarItems(),
                       [this](const auto&) { updateSharingToolbarItem(); });
    centre.addObserver(this, notification::disableSharingToolbarItems(),
                       [this](const auto&) { sharing_->setEnabled(false); });
    // The toolbar follows whatever narrows the table or changes the selection.
    for (const QString& name :
         {notification::searchPredicatesUpdated(), notification::tagToggled(),
          notification::enableSharingToolbarItems(), notification::disableSharingToolbarItems()})
        centre.addObserver(this, name, [this](const auto&) { validateToolbarItems(); });

    activeTags_ = new QLabel;
    activeTags_->setObjectName(QStringLiteral("ActiveTagsList"));
    // The format is fixed, not detected from the content, because showActiveTags() hands over
    // either HTML from richText() or an empty string.
    activeTags_->setTextFormat(Qt::RichText);
    window.statusBar()->addWidget(activeTags_, 1);
    window.statusBar()->setSizeGripEnabled(false);
    window.statusBar()->hide();
    connect(libraryViewController(), &LibraryViewController::activeTagsListChanged, this,
            &LibraryWindowController::showActiveTags);
    // The signal reports only later changes, so tags that are already active are picked up here
    // once.
    showActiveTags();
    validateToolbarItems();

    libraryViewController()->libraryTableView()->setFocus();
}

// Defined here because the unique_ptr member deletes a QWidget, a type the header only forward
// declares.
LibraryWindowController::~LibraryWindowController() = default;

void LibraryWindowController::buildToolbar() {
    toolbar_ = window_->addToolBar(QStringLiteral("Library"));
    toolbar_->setObjectName(QStringLiteral("LibraryToolbar"));
    toolbar_->setMovable(false);

    // Widgets are made without a parent here because addWidget() hands them to the toolbar, which
    // then owns them.
    rating_ = new deskkit::RatingIndicator;
    connect(rating_, &deskkit::RatingIndicator::valueEdited, this,
            [this](int level) { split_->setRatingFilter(level); });
    toolbar_->addWidget(rating_);

    const QPalette& palette = window_->palette();
    showAll_ =
        toolbar_->addAction(symbolIcon(QChar(0x21BA), palette), common::texts::showAllItem());
    // The number kept in the action's data is how validateToolbarItem() tells the show-all item
    // from the others.
    showAll_->setData(int(LibrarySplitViewController::showAllItemTag));
    showAll_->setToolTip(common::texts::showAllToolTip());
    connect(showAll_, &QAction::triggered, this, [this] { resetViewAndSearch(); });

    priorityRead_ =
        toolbar_->addAction(symbolIcon(QChar(0x2691), palette), common::texts::filterItem(1));
    priorityRead_->setData(int(LibrarySplitViewController::priorityReadItemTag));
    connect(priorityRead_, &QAction::triggered, this,
            [this] { split_->toggleFilter(&SearchPredicates::priorityRead); });

    // The share menu opens under the item; the item follows the selection.
    sharing_ = toolbar_->addAction(symbolIcon(QChar(0x21EA), palette), common::texts::shareItem());
    sharing_->setData(int(LibrarySplitViewController::sharingItemTag));
    sharing_->setEnabled(false);
    connect(sharing_, &QAction::triggered, this, [this] {
        split_->libraryViewController()->libraryArrayController().shareSelection(
            toolbar_->widgetForAction(sharing_));
    });
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(24, 24));

    // An empty widget that expands takes up the spare width and pushes the search field to the far
    // end of the toolbar.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);

    searchField_ = new deskkit::HighlightingSearchField;
    searchField_->setObjectName(QStringLiteral("SearchField"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setMinimumWidth(280);
    searchField_->setPlaceholderText(label(SearchScope::title));
    scopeMenu_ = new QMenu(searchField_);
    scopeGroup_ = new QActionGroup(scopeMenu_);
    // Counting from title to untagged relies on the scope values being consecutive; a gap would
    // add a menu item for a number that is no scope.
    for (int scope = int(SearchScope::title); scope <= int(SearchScope::untagged); ++scope) {
        QAction* item = scopeMenu_->addAction(common::texts::searchScopeLabel(scope));
        item->setData(scope);
        item->setCheckable(true);
        item->setChecked(scope == int(SearchScope::title));
        // An action group is exclusive by default, so checking one scope unchecks the previous
        // one.
        scopeGroup_->addAction(item);
        connect(item, &QAction::triggered, this, [this, scope] { setSearchScope(scope); });
    }
    QAction* scopeButton = searchField_->addAction(
        searchField_->style()->standardIcon(QStyle::SP_FileDialogContentsView),
        QLineEdit::LeadingPosition);
    scopeButton->setMenu(scopeMenu_);
    // A click on the icon opens the menu at the field's lower left corner, the point (0, height)
    // in the field's own coordinates.
    connect(scopeButton, &QAction::triggered, this, [this] {
        scopeMenu_->popup(searchField_->mapToGlobal(QPoint(0, searchField_->height())));
    });
    // Each keystroke searches: the array controller narrows the last result while text grows.
    connect(searchField_, &QLineEdit::textEdited, this, [this] { search(); });
    // textChanged also fires for setText() and clear(), whereas textEdited above does not. Text
    // set by code therefore updates the border without starting a second search.
    connect(searchField_, &QLineEdit::textChanged, this, [this] { showSearchState(); });
    toolbar_->addWidget(searchField_);
}

LibraryViewController* LibraryWindowController::libraryViewController() const {
    return split_ ? split_->libraryViewController() : nullptr;
}

LibraryArrayController* LibraryWindowController::arrayController() const {
    LibraryViewController* library = libraryViewController();
    return library ? &library->libraryArrayController() : nullptr;
}

void LibraryWindowController::showSearchState() {
    // Orange while the field narrows the table, so a forgotten search is seen.
    searchField_->setStyleSheet(searchField_->text().isEmpty()
                                    ? QString()
                                    : QStringLiteral("QLineEdit { border: 2px solid #ff9500; "
                                                     "border-radius: 4px; }"));
}

// The field's text is searched again in the new scope. An empty field is passed on as an empty
// string, not as absent text.
void LibraryWindowController::setSearchScope(int scope) {
    const std::optional<SearchScope> chosen = searchScope(scope);
    if (!chosen) return;
    setSearch(searchField_->text(), chosen);
}

// Leaves the field's text alone, so callers keep it in step themselves: handleSearch() fills the
// field beforehand and resetSearch() clears it afterwards.
void LibraryWindowController::setSearch(const std::optional<QString>& text,
                                        std::optional<SearchScope> scope) {
    LibraryArrayController* controller = arrayController();
    if (scope) {
        basekit::log::ui().log("Set search scope: " +
                               platform::quotedForLog(label(*scope), platform::logQuoteLength));
        searchField_->setPlaceholderText(label(*scope));
        // The scope can come from a notification or a reset as well as from the menu, so the check
        // marks are set here. setChecked() does not emit triggered, so this does not lead back
        // into setSearchScope().
        for (QAction* item : scopeGroup_->actions())
            item->setChecked(item->data().toInt() == int(*scope));
        if (controller) controller->setSearchScope(*scope);
    }
    // Runs after the scope has been set, so the text is looked up in the new scope and not the old
    // one.
    if (controller) controller->search(text);
    auto& centre = platform::NotificationCenter::defaultCenter();
    // Absent text is announced without a search string, while empty text is announced with an
    // empty one; observers can tell the two apart.
    if (text)
        centre.post(notification::searchTermUpdated(),
                    {{notification::key::searchString(), *text}});
    else
        centre.post(notification::searchTermUpdated());
}

void LibraryWindowController::search() {
    const QString text = searchField_->text();
    if (LibraryArrayController* controller = arrayController()) controller->search(text);
    platform::NotificationCenter::defaultCenter().post(notification::searchTermUpdated(),
                                                       {{notification::key::searchString(), text}});
}

void LibraryWindowController::handleSearch(const platform::Notification& notification) {
    namespace key = notification::key;
    // The order decides when a notification carries several keys: the first one holding a string
    // wins, so with both a journal and an author only the journal is searched.
    const std::pair<const QString&, SearchScope> keys[] = {
        {key::journal(), SearchScope::journal},
        {key::any(), SearchScope::any},
        {key::untagged(), SearchScope::untagged},
        {key::author(), SearchScope::authors},
    };
    for (const auto& [name, scope] : keys) {
        const QVariant value = notification.userInfo.value(name);
        // A missing key yields an invalid value, which toString() would turn into an empty search.
        // An empty string that was really sent still counts as a request.
        if (value.typeId() != QMetaType::QString) continue;
        const QString text = value.toString();
        // Updates the border through textChanged but starts no search, so the one in setSearch()
        // is the only one.
        searchField_->setText(text);
        setSearch(text, scope);
        if (scope == SearchScope::untagged)
            if (TagsViewController* tags = split_->tagsViewController()) tags->showTag(text);
        return;
    }
}

void LibraryWindowController::resetView() {
    basekit::log::ui().log("Reset library view");
    split_->resetView();
}

// With "cell" typed in the authors scope, the first call clears the text and leaves the scope at
// authors. The second finds the field empty and the scope not title, so it goes back to title. The
// field must therefore be read before it is cleared at the end.
void LibraryWindowController::resetSearch() {
    LibraryArrayController* controller = arrayController();
    if (controller) controller->clearFilters();
    std::optional<SearchScope> scope;
    if (searchField_->text().isEmpty() &&
        (!controller || controller->searchScope() != SearchScope::title))
        scope = SearchScope::title;
    setSearch(std::nullopt, scope);
    searchField_->clear();
}

void LibraryWindowController::resetViewAndSearch() {
    resetView();
    resetSearch();
}

void LibraryWindowController::select(Paper& paper) {
    LibraryViewController* library = libraryViewController();
    if (!library) return;
    // The reset happens only when the paper is not among the arranged rows, so a search that
    // already shows it survives. It has to come before the selection, which needs the paper's row
    // in the table.
    if (!library->libraryArrayController().arrangedObjects().contains(&paper)) resetViewAndSearch();
    library->select(paper);
    deskkit::bringToFront(*window_);
}

void LibraryWindowController::focusSearchField() {
    if (!window_) return;
    // raise() changes the stacking order and activateWindow() asks for the keyboard; neither does
    // the other's work.
    window_->raise();
    window_->activateWindow();
    // On the next turn, once the key that asked is handled and the window has come forward;
    // nothing when the controller is gone by then.
    QTimer::singleShot(0, this, [this] { selectSearchFieldText(); });
}

void LibraryWindowController::selectSearchFieldText() {
    searchField_->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, the next key typed replaces it.
    searchField_->selectAll();
}

void LibraryWindowController::updateSharingToolbarItem() {
    LibraryArrayController* controller = arrayController();
    const qsizetype selected = controller ? controller->selectedObjects().size() : 0;
    // With a limit of 15, selections of 1 and 15 enable the item, while 0 and 16 disable it. A
    // missing controller counts as 0.
    sharing_->setEnabled(selected >= 1 && selected <= maximumPapersShared);
}

void LibraryWindowController::updateRatingIndicator() {
    LibraryArrayController* controller = arrayController();
    // No rating filter reads as level 0, which also gives the indicator a default, invalid colour;
    // a filter of 3 shows level 3 in orange.
    const int level = controller ? controller->predicates().rating.value_or(0) : 0;
    rating_->setValue(level);
    rating_->setFillColor(level >= 1 ? QColor(0xff, 0x95, 0x00) : QColor());
}

// The window is built once and kept, so closing it must only hide it. A widget from the maker must
// not delete itself on close, because the unique_ptr owns it.
void LibraryWindowController::showTransferMediaWindow() {
    if (!transferMediaWindow_) {
        if (transferMediaWindowMaker_) transferMediaWindow_ = transferMediaWindowMaker_();
        // Reached both without a maker and when the maker returns null, so there is a window to
        // set up below in either case.
        if (!transferMediaWindow_) {
            transferMediaWindow_ = std::make_unique<QWidget>(nullptr, Qt::Window);
            auto* layout = new QVBoxLayout(transferMediaWindow_.get());
            auto* text = new QLabel(common::texts::notYetAvailable());
            text->setAlignment(Qt::AlignCenter);
            layout->addWidget(text);
        }
        transferMediaWindow_->setWindowTitle(common::texts::syncPDFsCommand());
        transferMediaWindow_->setFixedSize(500, 500);
        // These flags replace all earlier ones, and the customize hint drops the default buttons,
        // leaving the title and the close button. Changing flags hides a visible window, so this
        // is done before show().
        transferMediaWindow_->setWindowFlags(Qt::Window | Qt::WindowTitleHint |
                                             Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
        deskkit::closeOnCtrlW(*transferMediaWindow_);
        deskkit::placeOnScreen(*transferMediaWindow_);
    }
    transferMediaWindow_->show();
    transferMediaWindow_->raise();
    transferMediaWindow_->activateWindow();
}

bool LibraryWindowController::isHighlighted(const QAction& item) {
    return LibrarySplitViewController::isHighlighted(item);
}

void LibraryWindowController::validateToolbarItems() {
    for (QAction* item : {showAll_, priorityRead_, sharing_})
        validateToolbarItem(*item);
}

void LibraryWindowController::validateToolbarItem(QAction& item) {
    if (item.data().toInt() != LibrarySplitViewController::showAllItemTag) {
        split_->validateToolbarItem(item);
        return;
    }
    LibraryArrayController* controller = arrayController();
    // Without a context the active tags cannot be looked up, so the item keeps its present
    // highlight.
    if (!controller || !controller->managedObjectContext()) return;
    // The predicates first: while a search is typed the tags need not be looked at.
    const bool narrowed = controller->predicates().isActive() ||
                          !storagekit::readForDisplay([&] {
                               return activeTags(*controller->managedObjectContext());
                           }).isEmpty();
    LibrarySplitViewController::setHighlighted(item, narrowed);
}

void LibraryWindowController::showActiveTags() {
    LibraryViewController* library = libraryViewController();
    const std::optional<basekit::AttributedString> list =
        library ? library->activeTagsList() : std::nullopt;
    activeTags_->setText(list ? richText(*list) : QString());
    // Tag labels come from imports and backups: the tooltip shows them as text.
    activeTags_->setToolTip(list ? deskkit::toolTipText(list->string()) : QString());
    // The bar's visibility depends on whether there is a list at all, so no empty strip stays
    // under the table once the last tag is switched off.
    window_->statusBar()->setVisible(list.has_value());
}

} // namespace app

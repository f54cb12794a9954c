/*
 * Builds the Advanced Find panel, turns its rule rows into one store search and lists the papers
 * found. A search commits the rows' values, joins their rules into a predicate, fetches with the
 * table's sort order and passes papers and count line to showResults. ruleRowViews_ and the layout
 * rulesStackView_ hold the same rows in the same order, with at least one row once the constructor
 * is done. Favourites live in favorites_; a change there is saved to the settings and then the
 * star menu is rebuilt. Applying a favourite resets the rows, fills them from its snapshots and
 * searches at once.
 */
#include "app/find/AdvancedFindViewController.h"

#include "app/find/AdvancedFindFavoritesStore.h"
#include "app/find/AdvancedFindResultsModel.h"
#include "app/find/AdvancedFindRuleRowView.h"
#include "app/find/LumetraAdvancedFindPredicateAdapter.h"
#include "app/model/Paper.h"
#include "app/model/Tag.h"

#include "advancedfind/CompoundRule.h"
#include "common/FindTexts.h"
#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "deskkit/Colors.h"
#include "deskkit/PlainText.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"
#include "storagekit/ContextHelpers.h"
#include "storagekit/Loggers.h"

#include <QCollator>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

namespace {

// The results columns' minimum widths, in the model's column order.
constexpr int minimumColumnWidths[] = {120, 70, 60, 44, 40};

// QUuid::fromString gives the null UUID for malformed text, so null is turned into "no ID" here.
// The callers then stop before they look through the favourites.
std::optional<QUuid> uuidFromText(const QString& text) {
    const QUuid id = QUuid::fromString(text);
    if (id.isNull()) return std::nullopt;
    return id;
}

} // namespace

// The order of the steps matters: the layouts and table come first, then the tag labels, then the
// favourites and their menu. The first row comes last, because makeRow hands it the finished label
// list and addRow needs rulesStackView_.
AdvancedFindViewController::AdvancedFindViewController(AdvancedFindEnvironment environment,
                                                       QWidget* parent)
    : QWidget(parent)
    , environment_(std::move(environment)) {
    // Without a fetch function from the caller, searches go to the view context. The lambda asks
    // for the context at each search, and it may capture this because it is stored in a member of
    // the same object.
    if (!environment_.fetch)
        environment_.fetch = [this](const platform::FetchRequest& request) {
            return environment_.viewContext().fetch(request);
        };
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 8);
    layout->setSpacing(8);
    buildTopBar(layout);

    // Rows stack from the top of the scroll area; the area grows with them up to 200 points.
    auto* rulesArea = new QScrollArea(this);
    // Lets the scroll area size the inner widget to its own width; with the horizontal bar off,
    // rows have to fit that width.
    rulesArea->setWidgetResizable(true);
    rulesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rulesArea->setMinimumHeight(80);
    rulesArea->setMaximumHeight(200);
    auto* rulesDocument = new QWidget(rulesArea);
    rulesStackView_ = new QVBoxLayout(rulesDocument);
    rulesStackView_->setContentsMargins(0, 0, 0, 0);
    rulesStackView_->setSpacing(4);
    rulesStackView_->setAlignment(Qt::AlignTop);
    rulesArea->setWidget(rulesDocument);
    layout->addWidget(rulesArea);

    buildResultsTable();
    // The stretch of 1 gives the table the spare height when the window grows; the other items
    // have none.
    layout->addWidget(resultsTableView_, 1);

    resultCountLabel_ = new QLabel(this);
    QFont small = resultCountLabel_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    resultCountLabel_->setFont(small);
    resultCountLabel_->setForegroundRole(QPalette::PlaceholderText);
    resultCountLabel_->setContentsMargins(2, 0, 0, 0);
    layout->addSpacing(-4);
    layout->addWidget(resultCountLabel_);

    // Return searches wherever the focus is in the window.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // Return and the keypad's Enter are separate key codes in Qt, so both get a shortcut. The
        // context covers this widget and its descendants, so the shortcut also works while a child
        // such as a rule's editor has the focus.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { performSearch(); });
    }

    // Tags made later are offered from the next launch on.
    QCollator collator;
    // Orders labels by locale and without regard to case: "alpha" comes before "Beta", where a
    // plain comparison of character codes would put the capital first.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (platform::ManagedObject* object : storagekit::readForDisplay([this] {
             return storagekit::arrayOfObjects(environment_.viewContext(), Tag::entityName());
         }))
        if (const auto* tag = dynamic_cast<Tag*>(object))
            if (const auto label = tag->label()) availableTagLabels_ << *label;
    // The sort is stable, so labels that differ only in case, which the collator treats as equal,
    // keep the order they were read in.
    std::stable_sort(
        availableTagLabels_.begin(), availableTagLabels_.end(),
        [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });

    favorites_ = AdvancedFindFavoritesStore::load(environment_.defaults());
    rebuildFavoritesMenu();
    addRow();
}

AdvancedFindViewController::~AdvancedFindViewController() = default;

void AdvancedFindViewController::buildTopBar(QVBoxLayout* layout) {
    auto* bar = new QHBoxLayout;
    bar->setSpacing(6);
    bar->addWidget(new QLabel(common::texts::matchLabel(), this));
    compoundTypePopUp_ = new QComboBox(this);
    // The item data, 0 for And and 1 for Or, is what the rest of the class reads and what a
    // favourite stores. The visible texts can change without effect on searches or saved
    // favourites, but the numbers cannot.
    compoundTypePopUp_->addItem(advancedfind::label(advancedfind::CompoundType::And), 0);
    compoundTypePopUp_->addItem(advancedfind::label(advancedfind::CompoundType::Or), 1);
    compoundTypePopUp_->setCurrentIndex(0);
    bar->addWidget(compoundTypePopUp_);
    bar->addWidget(new QLabel(common::texts::ofTheFollowingRules(), this));
    bar->addStretch(1);

    favoritesButton_ = new QToolButton(this);
    const QIcon star = QIcon::fromTheme(QStringLiteral("starred"));
    // An icon theme need not have this icon; the text star keeps the button from being blank then.
    if (star.isNull())
        favoritesButton_->setText(QStringLiteral("★"));
    else
        favoritesButton_->setIcon(star);
    favoritesButton_->setAccessibleName(common::texts::favouriteRules());
    favoritesButton_->setToolTip(common::texts::favouriteRules());
    // A click opens the menu straight away, as the button has no action of its own.
    favoritesButton_->setPopupMode(QToolButton::InstantPopup);
    favoritesMenu_ = new QMenu(favoritesButton_);
    favoritesButton_->setMenu(favoritesMenu_);
    bar->addWidget(favoritesButton_);

    resetButton_ = new QPushButton(common::texts::resetButton(), this);
    connect(resetButton_, &QPushButton::clicked, this, [this] { resetRules(); });
    bar->addWidget(resetButton_);
    searchButton_ = new QPushButton(common::texts::searchButton(), this);
    searchButton_->setDefault(true);
    QPalette tinted = searchButton_->palette();
    tinted.setColor(QPalette::ButtonText, deskkit::systemOrange());
    searchButton_->setPalette(tinted);
    connect(searchButton_, &QPushButton::clicked, this, [this] { performSearch(); });
    bar->addWidget(searchButton_);
    layout->addLayout(bar);
}

// Sets up the table in a fixed order: default widths and resize modes, then the minimum-width
// guard, then the saved header state, and last the handlers that save the header. Moving the
// saving handlers up would let the defaults overwrite the saved state before it is read.
void AdvancedFindViewController::buildResultsTable() {
    resultsModel_ = new AdvancedFindResultsModel(this);
    resultsTableView_ = new QTableView(this);
    resultsTableView_->setModel(resultsModel_);
    resultsTableView_->setAlternatingRowColors(true);
    resultsTableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultsTableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultsTableView_->setWordWrap(false);
    resultsTableView_->verticalHeader()->hide();
    resultsTableView_->verticalHeader()->setDefaultSectionSize(
        resultsTableView_->fontMetrics().height() + 6);
    QHeaderView* header = resultsTableView_->horizontalHeader();
    header->setSectionsMovable(true);
    header->setStretchLastSection(false);
    // The header's own minimum is the smallest column's; each column keeps its own below.
    header->setMinimumSectionSize(minimumColumnWidths[AdvancedFindResultsModel::OpenColumn]);
    using Model = AdvancedFindResultsModel;
    resultsTableView_->setColumnWidth(Model::TitleColumn, 280);
    resultsTableView_->setColumnWidth(Model::DateColumn, 100);
    resultsTableView_->setColumnWidth(Model::JournalColumn, 120);
    resultsTableView_->setColumnWidth(Model::ReadColumn, 44);
    resultsTableView_->setColumnWidth(Model::OpenColumn, 40);
    // The call without a column sets the mode of the whole header, so it has to come before the
    // two calls that fix single columns, or it would undo them.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(Model::ReadColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(Model::OpenColumn, QHeaderView::Fixed);
    // Pushes a column back to its own minimum when it gets narrower: one with a minimum of 70 that
    // is dragged to 50 returns to 70. The inner resizeSection sends the signal again, but the
    // width then equals the minimum and the recursion ends there.
    connect(header, &QHeaderView::sectionResized, this, [header](int column, int, int width) {
        if (column >= 0 && column < Model::ColumnCount && width < minimumColumnWidths[column])
            header->resizeSection(column, minimumColumnWidths[column]);
    });
    // Only the title column takes up the table's changes of width.
    resultsTableView_->viewport()->installEventFilter(this);
    // Read after the default widths are set, so a saved state replaces them and a first run keeps
    // them.
    platform::UserDefaults& defaults = environment_.defaults();
    if (const auto state = defaults.data(common::settings::advancedFindResultsTable()))
        header->restoreState(*state);
    // The order is the model's, set by header clicks only; a restored indicator would lie.
    header->setSortIndicatorShown(false);
    header->setSectionsClickable(true);
    // Writes the complete header state, widths and column order together, after each resize or
    // move. The resizes made by eventFilter count too, so a change of the table's width is also
    // saved.
    const auto saveHeader = [this] {
        environment_.defaults().set(common::settings::advancedFindResultsTable(),
                                    resultsTableView_->horizontalHeader()->saveState());
    };
    connect(header, &QHeaderView::sectionResized, this, saveHeader);
    connect(header, &QHeaderView::sectionMoved, this, saveHeader);
    // When the model refuses to sort by the column, the arrow stays as it was. Otherwise its
    // direction is read back from the model's first sort descriptor, so header and rows agree;
    // performSearch uses the same descriptors for the next fetch.
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int column) {
        if (!resultsModel_->sortByColumn(column)) return;
        header->setSortIndicatorShown(true);
        header->setSortIndicator(column, resultsModel_->sortDescriptors().first().ascending()
                                             ? Qt::AscendingOrder
                                             : Qt::DescendingOrder);
    });
    connect(resultsTableView_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { selectPaperAt(index.row()); });
    connect(resultsTableView_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == AdvancedFindResultsModel::OpenColumn) openPaperAt(index.row());
    });
}

// Gives the change of the viewport's width to the title column: from 700 to 760 points, a title of
// 280 becomes 340. When shrinking takes the title below its minimum, the sectionResized guard in
// buildResultsTable widens it again. The event is passed on, so the table still handles its own
// resize.
bool AdvancedFindViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == resultsTableView_->viewport() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // A first resize can carry an invalid old size with a width of -1; a difference taken from
        // that would blow up the title column.
        if (resize->oldSize().width() >= 0) {
            QHeaderView* header = resultsTableView_->horizontalHeader();
            const int title = AdvancedFindResultsModel::TitleColumn;
            header->resizeSection(title, header->sectionSize(title) + resize->size().width() -
                                             resize->oldSize().width());
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Makes a row with its tag labels and its add and remove signals connected. It has no parent yet:
// the caller must put it into rulesStackView_, which gives it one, and into ruleRowViews_.
AdvancedFindRuleRowView* AdvancedFindViewController::makeRow() {
    auto* row = new AdvancedFindRuleRowView;
    row->setAvailableTagLabels(availableTagLabels_);
    connect(row, &AdvancedFindRuleRowView::addRequested, this,
            [this](AdvancedFindRuleRowView* from) { addRowAfter(from); });
    connect(row, &AdvancedFindRuleRowView::removeRequested, this,
            [this](AdvancedFindRuleRowView* from) { removeRow(from); });
    return row;
}

// Appends a row with the field it starts with, whereas addRowAfter sets the tag field. The
// constructor and resetRules use it to get the first row.
void AdvancedFindViewController::addRow() {
    AdvancedFindRuleRowView* row = makeRow();
    ruleRowViews_ << row;
    rulesStackView_->addWidget(row);
    updateRemoveButtons();
}

// Inserts at the same index in list and layout, which works because the layout holds nothing but
// rows. With rows A and B, adding after A finds index 0, puts the new row at 1 and moves B to 2. A
// row that is not in the list is ignored.
void AdvancedFindViewController::addRowAfter(AdvancedFindRuleRowView* after) {
    const qsizetype at = ruleRowViews_.indexOf(after);
    if (at < 0) return;
    AdvancedFindRuleRowView* row = makeRow();
    row->setField(AdvancedFindField::tag);
    ruleRowViews_.insert(at + 1, row);
    rulesStackView_->insertWidget(int(at + 1), row);
    updateRemoveButtons();
}

// Refuses to remove the last row, even if the button's state did not prevent the request, since
// applyFavorite takes the first row without a check. A row already removed, but not yet deleted,
// is ignored too.
void AdvancedFindViewController::removeRow(AdvancedFindRuleRowView* row) {
    if (ruleRowViews_.size() < 2 || !ruleRowViews_.contains(row)) return;
    ruleRowViews_.removeOne(row);
    rulesStackView_->removeWidget(row);
    // Later: the click that asked for the removal is still being delivered to the row.
    row->hide();
    row->deleteLater();
    updateRemoveButtons();
}

// Has to run after each change of the row list: with one row its remove button is disabled, and
// from two rows on they are all enabled.
void AdvancedFindViewController::updateRemoveButtons() {
    for (AdvancedFindRuleRowView* row : ruleRowViews_)
        row->removeButton()->setEnabled(ruleRowViews_.size() >= 2);
}

// Replaces the rows with a single fresh one and empties the table and its count line. The choice
// between All and Any is left alone; applyFavorite sets it itself after calling this.
void AdvancedFindViewController::resetRules() {
    for (AdvancedFindRuleRowView* row : ruleRowViews_) {
        rulesStackView_->removeWidget(row);
        row->hide();
        // Deletion waits for the event loop, so a row that still has events being delivered stays
        // valid until they are done.
        row->deleteLater();
    }
    ruleRowViews_.clear();
    addRow();
    showResults({}, QString());
}

// Results and count line change together here, so the line cannot describe an earlier search.
void AdvancedFindViewController::showResults(QList<Paper*> papers, const QString& count) {
    resultsModel_->setResults(std::move(papers));
    resultCountLabel_->setText(count);
}

// Runs the search for the current rows. It ends in one of three ways, each through showResults: no
// usable rule, papers with their count, or a failed fetch. In the first and last case the table is
// emptied, so old papers do not stand beside new rules.
void AdvancedFindViewController::performSearch() {
    advancedfind::CompoundRule compound;
    for (AdvancedFindRuleRowView* row : ruleRowViews_) {
        // Takes over text still being edited, as a search by Return can start before the editor
        // has lost the focus.
        row->commitValue();
        compound.rules << row->rule();
    }
    compound.compoundType = compoundTypePopUp_->currentData().toInt() == 1
                                ? advancedfind::CompoundType::Or
                                : advancedfind::CompoundType::And;
    const std::optional<platform::Predicate> predicate =
        compound.predicate(LumetraAdvancedFindPredicateAdapter(), environment_.now);
    // No predicate means the rules gave nothing to search for; fetching without a condition would
    // list papers nobody asked for.
    if (!predicate) {
        showResults({}, common::texts::noValidRules());
        return;
    }
    // The order chosen by a header click carries over to the new fetch. Until there is one, the
    // papers are sorted by dateAdded.
    QList<platform::SortDescriptor> sort = resultsModel_->sortDescriptors();
    if (sort.isEmpty()) sort = {platform::SortDescriptor(QStringLiteral("dateAdded"), false)};
    try {
        const QList<platform::ManagedObject*> found =
            environment_.fetch(platform::FetchRequest(Paper::entityName(), *predicate, sort));
        QList<Paper*> papers;
        papers.reserve(found.size());
        // Objects that are not papers are dropped before counting, so the count equals the number
        // of rows.
        for (platform::ManagedObject* object : found)
            if (auto* paper = dynamic_cast<Paper*>(object)) papers << paper;
        // Taken before the call below, because the list is moved into showResults and its size
        // could no longer be relied on there.
        const qsizetype count = papers.size();
        showResults(std::move(papers), common::texts::papersFound(count));
    } catch (const platform::StoreError& error) {
        // The store's message goes to the log, quoted and limited in length, while the user sees a
        // general text.
        storagekit::log::coreData().error(
            common::texts::advancedFindFetchFailed() +
            platform::quotedForLog(error.message(), platform::logQuoteLength));
        showResults({}, common::texts::searchFailed());
    }
}

// Announces the paper by notification, so this class needs no link to the receiver. The pointer is
// stored in the variant as ManagedObject*, the base type, and that is the type a receiver should
// ask for. A row without a paper does nothing.
void AdvancedFindViewController::selectPaperAt(int row) {
    Paper* paper = resultsModel_->paperAt(row);
    if (!paper) return;
    platform::NotificationCenter::defaultCenter().post(
        common::notification::selectPaper(),
        {{common::notification::key::paper(),
          QVariant::fromValue(static_cast<platform::ManagedObject*>(paper))}});
}

// Opening is left to the environment's openPDF; when that is not set, the click has no effect.
void AdvancedFindViewController::openPaperAt(int row) {
    if (Paper* paper = resultsModel_->paperAt(row); paper && environment_.openPDF)
        environment_.openPDF(*paper);
}

// Builds the menu afresh from favorites_: the favourites, a separator, the save item, another
// separator and the submenu for removal. With no favourites the save item stands alone.
void AdvancedFindViewController::rebuildFavoritesMenu() {
    // Later: the item that asked for the rebuild is still delivering its click.
    for (QAction* item : favoritesMenu_->actions()) {
        favoritesMenu_->removeAction(item);
        // Taking the action out of the menu does not delete the submenu behind it, so the submenu
        // is deleted here along with its items.
        if (QMenu* submenu = item->menu()) submenu->deleteLater();
        item->deleteLater();
    }
    for (const AdvancedFindFavorite& favorite : favorites_) {
        QAction* item = favoritesMenu_->addAction(deskkit::menuItemText(favorite.label));
        // The handler captures the ID as text, not a position or a reference into favorites_, so
        // it stays right when the list changes; applyFavorite turns the text back into a UUID.
        const QString id = favorite.id.toString(QUuid::WithoutBraces).toUpper();
        item->setData(id);
        connect(item, &QAction::triggered, this, [this, id] { applyFavorite(id); });
    }
    if (!favorites_.isEmpty()) favoritesMenu_->addSeparator();
    QAction* save = favoritesMenu_->addAction(common::texts::saveCurrentRuleSet());
    connect(save, &QAction::triggered, this, [this] { saveCurrentRulesAsFavorite(); });
    if (favorites_.isEmpty()) return;
    favoritesMenu_->addSeparator();
    QMenu* remove = favoritesMenu_->addMenu(common::texts::removeFavourite());
    for (const AdvancedFindFavorite& favorite : favorites_) {
        QAction* item = remove->addAction(deskkit::menuItemText(favorite.label));
        const QString id = favorite.id.toString(QUuid::WithoutBraces).toUpper();
        item->setData(id);
        connect(item, &QAction::triggered, this, [this, id] { removeFavorite(id); });
    }
}

// Saves nothing when there is no prompt, when the prompt is cancelled or when the label is blank:
// "  Work  " is stored as "Work", while three spaces stop here.
void AdvancedFindViewController::saveCurrentRulesAsFavorite() {
    if (!environment_.askLabel) return;
    const std::optional<QString> answer = environment_.askLabel(this);
    if (!answer) return;
    const QString label = answer->trimmed();
    if (label.isEmpty()) return;
    AdvancedFindFavorite made;
    made.label = label;
    made.compoundTypeRawValue = compoundTypePopUp_->currentData().toInt() == 1 ? 1 : 0;
    for (AdvancedFindRuleRowView* row : ruleRowViews_) {
        row->commitValue();
        made.rules << AdvancedFindRuleSnapshot::fromRule(*row->rule());
    }
    // The list in memory changes first, then the settings, then the menu, which is drawn from the
    // list.
    AdvancedFindFavoritesStore::insertOrReplace(favorites_, std::move(made));
    AdvancedFindFavoritesStore::save(favorites_, environment_.defaults());
    rebuildFavoritesMenu();
}

// Restores a favourite and runs it. With three snapshots, the first goes into the row left by
// resetRules, and the loop adds two more rows for the others.
void AdvancedFindViewController::applyFavorite(const QString& id) {
    const std::optional<QUuid> uuid = uuidFromText(id);
    if (!uuid) return;
    const auto found = std::find_if(favorites_.cbegin(), favorites_.cend(),
                                    [&](const AdvancedFindFavorite& f) { return f.id == *uuid; });
    if (found == favorites_.cend()) return;
    const AdvancedFindFavorite favorite = *found;
    resetRules();
    // A stored value other than 1 is read as And, so findData gets a number that the box holds.
    compoundTypePopUp_->setCurrentIndex(
        compoundTypePopUp_->findData(favorite.compoundTypeRawValue == 1 ? 1 : 0));
    QList<AdvancedFindRuleSnapshot> snapshots = favorite.rules;
    // A favourite without rules becomes one "title contains" rule with no value, so the code below
    // can rely on a first snapshot.
    if (snapshots.isEmpty()) {
        AdvancedFindRuleSnapshot title;
        title.fieldID = rawValue(AdvancedFindField::title);
        title.fieldIndex = fieldIndex(AdvancedFindField::title);
        title.operatorRawValue = advancedfind::rawValue(advancedfind::Operator::Contains);
        snapshots << title;
    }
    ruleRowViews_.first()->apply(snapshots.first());
    for (qsizetype i = 1; i < snapshots.size(); ++i) {
        // The new row starts on the tag field, and apply then replaces that with the snapshot's
        // field, operator and value.
        addRowAfter(ruleRowViews_.last());
        ruleRowViews_.last()->apply(snapshots[i]);
    }
    performSearch();
}

// Saves and rebuilds only when an entry was really removed, so an unknown ID leaves settings and
// menu untouched.
void AdvancedFindViewController::removeFavorite(const QString& id) {
    const std::optional<QUuid> uuid = uuidFromText(id);
    if (!uuid || !AdvancedFindFavoritesStore::remove(favorites_, *uuid)) return;
    AdvancedFindFavoritesStore::save(favorites_, environment_.defaults());
    rebuildFavoritesMenu();
}

} // namespace app

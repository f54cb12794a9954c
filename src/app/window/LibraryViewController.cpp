/*
 * Runs the papers table and keeps its selection in step with the array controller, which holds the
 * papers, their order and the filters. A user's selection goes from the table to the array
 * controller, then through a queued refreshForSelection to the selectionFollowUp signal; changes
 * made by the program go the other way, through restoreTableSelection. The flag restoring_ marks
 * either copy so that it does not set off the opposite one. Notifications from the rest of the
 * application drive refreshes, tag toggles and the import status row below the table. On
 * destruction the table must let go of the model before the array controller goes.
 */
#include "app/window/LibraryViewController.h"

#include "app/window/ActiveTagsList.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/model/Tag.h"
#include "app/window/JournalButtonDelegate.h"
#include "app/window/LibraryArrayController.h"
#include "app/window/PaperCellButtonsDelegate.h"
#include "app/window/PaperDragMenuController.h"
#include "app/window/PapersTableCommands.h"
#include "app/window/PapersTableDrops.h"
#include "app/window/PapersTableModel.h"
#include "app/window/PapersTableView.h"
#include "app/window/TableSelection.h"

#include "common/ImportTexts.h"
#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "common/WindowTexts.h"
#include "deskkit/PlainText.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "storagekit/ContextHelpers.h"

#include "basekit/DateFormatting.h"
#include "basekit/Loggers.h"
#include "basekit/StringHelpers.h"
#include "deskkit/Colors.h"
#include "deskkit/ResponderChain.h"
#include "hostkit/FirstLaunchDialog.h"
#include "hostkit/ImportStatusView.h"
#include "hostkit/ImportStatusViewModel.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace app {

namespace notification = common::notification;

LibraryViewController::LibraryViewController(
    std::shared_ptr<platform::ManagedObjectContext> context, QObject* parent)
    : QObject(parent)
    , arrayController_(std::make_unique<LibraryArrayController>(std::move(context))) {
    // The array controller is set up before the model is made, since the model reads from it.
    arrayController_->setUp();
    arrayController_->updateTags();

    model_ = new PapersTableModel(*arrayController_, this);
    table_ = new PapersTableView;
    table_->setModel(model_);
    // The default widths come first so that a saved header state can replace them. Both calls need
    // the model in place: one reads its column titles, the other sorts it.
    setDefaultColumnWidths();
    restoreColumnState();

    // Setting a model gives the view a new selection model, so this connection can only be made
    // after setModel.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { takeTableSelection(); });
    // After a sort or filter the same papers sit on other rows, so the table's selection is taken
    // again from the array controller.
    connect(model_, &PapersTableModel::rowsRearranged, this, [this] { restoreTableSelection(); });
    // While restoring_ is set, the change came from the table or will be copied by the caller, and
    // writing it back here would be a second pass.
    connect(arrayController_.get(), &platform::ArrayController::selectionDidChange, this, [this] {
        if (!restoring_) restoreTableSelection();
    });
    connect(table_, &PapersTableView::openRequested, this, [this] { openSelectedPapers(); });
    journalButtons_ =
        new JournalButtonDelegate([this](int row) { return arrangedPaper(row); }, this);
    table_->setItemDelegateForColumn(PapersTableModel::Journal, journalButtons_);
    cellButtons_ = new PaperCellButtonsDelegate(*table_, this);
    table_->setItemDelegateForColumn(PapersTableModel::Title, cellButtons_);
    table_->setMouseTracking(true);
    buildView();

    commands_ = new PapersTableCommands(*this, this);
    drops_ = new PapersTableDrops(*this, this);
    paperDragMenuController_ = new PaperDragMenuController(this);
    setUpDragAndDrop();

    applyHiddenColumns();
    // The columns follow the two settings while the window is open; changes to other keys are
    // ignored.
    connect(&platform::UserDefaults::standard(), &platform::UserDefaults::keyChanged, this,
            [this](const QString& key) {
                if (key == common::settings::hideRead() || key == common::settings::hideRating())
                    applyHiddenColumns();
            });

    auto& centre = platform::NotificationCenter::defaultCenter();
    centre.addObserver(this, notification::refreshLibrary(), [this](const auto&) {
        arrayController_->rearrangeObjects();
        refreshForSelection();
    });
    // This only leaves a mark: the rows stay where they are until refreshForSelection next runs
    // and does the rearranging.
    centre.addObserver(this, notification::deferRefreshLibrary(),
                       [this](const auto&) { refreshLibraryOnNextSelectionUpdate_ = true; });
    centre.addObserver(this, notification::tagToggled(),
                       [this](const auto&) { scrollToSelectedRow(); });
    centre.addObserver(this, notification::tagToggled(),
                       [this](const auto&) { emit activeTagsListChanged(); });
    centre.addObserver(this, notification::searchPredicatesUpdated(), [this](const auto&) {
        refreshForSelection();
        scrollToSelectedRow();
    });

    addImportObservers();

    // The first selection waits half a second, which leaves time for others to connect to
    // selectionFollowUp. With this controller as context, the timer does nothing if the controller
    // is gone by then.
    QTimer::singleShot(500, this, [this] { selectFirstRow(); });
}

// Puts the table above a status row: import counts and failed fetches on the left, the progress
// label and bar pushed to the right by the stretch. The layout makes the table a child of view_,
// so whoever takes the view takes the table too.
void LibraryViewController::buildView() {
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("LibraryView"));
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(table_);
    auto* status = new QHBoxLayout;
    status->setContentsMargins(6, 0, 6, 2);
    importStatus_ = new hostkit::ImportStatusViewModel(this);
    status->addWidget(new hostkit::ImportStatusView(*importStatus_));
    fetchFailuresLabel_ = new QLabel;
    fetchFailuresLabel_->setObjectName(QStringLiteral("FetchFailures"));
    // Plain text keeps the label from reading anything in its text as markup.
    fetchFailuresLabel_->setTextFormat(Qt::PlainText);
    // In the counts' caption size and their colour for work that needs the user's eye.
    QFont caption = fetchFailuresLabel_->font();
    // A 10 point font becomes 8.5 points.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    fetchFailuresLabel_->setFont(caption);
    QPalette palette = fetchFailuresLabel_->palette();
    palette.setColor(QPalette::WindowText, deskkit::systemOrange());
    fetchFailuresLabel_->setPalette(palette);
    fetchFailuresLabel_->hide();
    status->addSpacing(12);
    status->addWidget(fetchFailuresLabel_);
    status->addStretch(1);
    progressLabel_ = new QLabel;
    progressLabel_->hide();
    status->addWidget(progressLabel_);
    progressIndicator_ = new QProgressBar;
    progressIndicator_->setMaximumWidth(200);
    // With minimum and maximum both 0 the bar starts as a busy indicator, the state updateProgress
    // recognises by maximum() == 0.
    progressIndicator_->setMaximum(0);
    progressIndicator_->setTextVisible(false);
    progressIndicator_->hide();
    status->addWidget(progressIndicator_);
    layout->addLayout(status);
}

// The import notifications come in pairs, one that adds to a count in the status model when work
// starts and one that takes away when it ends. A start without its finish leaves the count
// standing.
void LibraryViewController::addImportObservers() {
    auto& centre = platform::NotificationCenter::defaultCenter();
    centre.addObserver(this, notification::updateProgress(),
                       [this](const platform::Notification& n) { updateProgress(n); });
    centre.addObserver(this, notification::toggleTag(), [this](const platform::Notification& n) {
        // The tag travels as a ManagedObject pointer; a missing entry or an object of another kind
        // gives null and the notification is ignored.
        auto* tag = dynamic_cast<Tag*>(
            n.userInfo.value(notification::key::tag()).value<platform::ManagedObject*>());
        if (!tag) return;
        tag->setActive(!tag->active());
        // Announced once the tag holds its new state, so that the observers of tagToggled read the
        // new value; the follow-up for the selection comes after them.
        platform::NotificationCenter::defaultCenter().post(notification::tagToggled());
        refreshForSelection();
    });
    centre.addObserver(this, notification::startedAnHTMLDownload(),
                       [this](const platform::Notification& n) {
                           const QVariant count = n.userInfo.value(notification::key::count());
                           bool isInteger = false;
                           const int added = count.toInt(&isInteger);
                           // The type is checked as well because toInt also accepts text: an
                           // integer 5 adds five pages, while the string "5" or a missing count
                           // adds one.
                           const bool integral = count.typeId() == QMetaType::Int ||
                                                 count.typeId() == QMetaType::LongLong ||
                                                 count.typeId() == QMetaType::UInt;
                           // An import that starts after the last one ended is a new action:
                           // the failures of the earlier one are no longer news.
                           if (importStatus_->htmlCount() <= 0) {
                               fetchFailures_ = 0;
                               fetchFailuresLabel_->hide();
                           }
                           importStatus_->addHTML(integral && isInteger ? added : 1);
                       });
    centre.addObserver(this, notification::pageFetchFailed(),
                       [this](const platform::Notification& n) { showFetchFailure(n); });
    centre.addObserver(this, notification::finishedAnHTMLDownload(),
                       [this](const auto&) { importStatus_->removeHTML(); });
    centre.addObserver(this, notification::startedParsingAPaper(),
                       [this](const auto&) { importStatus_->addParsing(); });
    centre.addObserver(this, notification::finishedParsingAPaper(),
                       [this](const auto&) { importStatus_->removeParsing(); });
    centre.addObserver(this, notification::startedAPDFDownload(),
                       [this](const auto&) { importStatus_->addPDF(); });
    centre.addObserver(this, notification::finishedAPDFDownload(),
                       [this](const auto&) { importStatus_->removePDF(); });
}

// The label shows a running count and the tooltip only the latest reason: after three failures it
// counts 3 and explains the third. The count starts again when a download begins with none under
// way.
void LibraryViewController::showFetchFailure(const platform::Notification& notification) {
    ++fetchFailures_;
    fetchFailuresLabel_->setText(fetchFailures_ == 1
                                     ? common::texts::onePageNotFetched()
                                     : common::texts::pagesNotFetchedCount().arg(basekit::countText(fetchFailures_)));
    const QString reason = notification.userInfo.value(notification::key::reason()).toString();
    fetchFailuresLabel_->setToolTip(
        deskkit::toolTipText(common::texts::pageNotFetched().arg(reason)));
    fetchFailuresLabel_->show();
}

// Each key is optional and one that is missing or of the wrong type leaves its part of the display
// alone. They are applied in the order label, indeterminate, current, maximum, so the maximum has
// the last word on what is visible: a current of 3 shows the bar, and a maximum of 0 in the same
// notification hides it again.
void LibraryViewController::updateProgress(const platform::Notification& notification) {
    namespace key = notification::key;
    const QVariantMap& info = notification.userInfo;
    if (info.isEmpty()) return;
    // Returns nothing unless the value really is an integer; a plain toInt would turn a missing
    // key into 0, and a maximum of 0 hides the bar.
    const auto integer = [&info](const QString& name) -> std::optional<int> {
        const QVariant value = info.value(name);
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return value.toInt();
        default:
            return std::nullopt;
        }
    };
    if (const QVariant label = info.value(key::label()); label.typeId() == QMetaType::QString)
        progressLabel_->setText(label.toString());
    if (const QVariant flag = info.value(key::indeterminate()); flag.typeId() == QMetaType::Bool) {
        // A bar with no range is Qt's busy indicator; it animates while shown, so stopping it
        // hides it. A bar that counts stays as it stands.
        progressLabel_->setVisible(flag.toBool());
        if (flag.toBool()) {
            progressIndicator_->setRange(0, 0);
            progressIndicator_->setVisible(true);
        } else if (progressIndicator_->maximum() == 0) {
            progressIndicator_->setVisible(false);
        }
    }
    if (const std::optional<int> current = integer(key::current())) {
        progressIndicator_->setVisible(true);
        progressIndicator_->setValue(*current);
    }
    if (const std::optional<int> maximum = integer(key::maximum())) {
        progressIndicator_->setMaximum(*maximum);
        // A maximum of 10 shows bar and label, 0 hides both, and a negative one hides the bar but
        // keeps the label.
        progressIndicator_->setVisible(*maximum > 0);
        progressLabel_->setVisible(*maximum != 0);
    }
}

// True for a paper that has notes but no PDF and is rated 3 or more; a rating of 2 is not enough.
// A paper without supplementary data has no rating to go by and gives false.
bool LibraryViewController::shouldShowNotesInstead(const Paper& paper) {
    const Supplementary* supplementary = paper.supplementaryData();
    if (!supplementary) return false;
    return paper.pdfsArray().isEmpty() && paper.hasNotes() && supplementary->rating() > 2;
}

// Returns true when setup has been scheduled, not when it is done: the dialog opens on the next
// turn of the event loop. It is skipped when a PDF location is set or the library already holds
// papers. A caller may pass its own setup; an empty function gets the dialog.
bool LibraryViewController::runFirstLaunchSetupIfNeeded(std::function<void()> runSetup) {
    const std::optional<QString> location =
        platform::UserDefaults::standard().string(common::settings::pdfLocation());
    if (location && !location->isEmpty()) return false;
    // A library that could not be counted is not taken for an empty one.
    if (storagekit::readForDisplay(
            [&] {
                // The 1 given after this function is the result when reading fails, so a failed
                // count passes the > 0 test and no setup runs.
                return storagekit::countOfObjects(*arrayController_->managedObjectContext(),
                                                  Paper::entityName());
            },
            1) > 0)
        return false;
    basekit::log::filing().log("No PDF Location - set via First Run");
    if (!runSetup)
        runSetup = [] {
            hostkit::FirstLaunchDialog setup;
            setup.exec();
        };
    QTimer::singleShot(0, this, [runSetup = std::move(runSetup)] {
        runSetup();
        // The settings follow the chooser: the application delegate answers this command.
        deskkit::ResponderChain::sendAction("showPreferencesWindow");
    });
    return true;
}

LibraryViewController::~LibraryViewController() {
    // The table may outlive this controller in its window: it lets go of the model first, and
    // the model goes before the array controller it reads.
    if (table_) table_->setModel(nullptr);
    // The delegates go with this controller, so a table that lives on must stop using them here.
    if (table_) table_->setItemDelegateForColumn(PapersTableModel::Journal, nullptr);
    if (table_) table_->setItemDelegateForColumn(PapersTableModel::Title, nullptr);
    if (table_) table_->viewport()->removeEventFilter(cellButtons_);
    // Deleted by hand because, as a child object, the model would otherwise last until the QObject
    // base is destroyed, which is after the members, the array controller among them.
    delete model_;
    // The table belongs to whichever widget shows it; until then to this controller.
    if (table_ && !table_->parent()) delete table_;
    // A view that was put into a window has a parent and is left to it; one that was never shown
    // is deleted with its children.
    if (view_ && !view_->parent()) delete view_;
}

// Without a stored setting the Read column is hidden, so it appears only once hideRead has been
// set to false.
void LibraryViewController::applyHiddenColumns() {
    const auto& defaults = platform::UserDefaults::standard();
    table_->setColumnHidden(PapersTableModel::Read,
                            defaults.optionalBool(common::settings::hideRead()).value_or(true));
    table_->setColumnHidden(PapersTableModel::Rating,
                            defaults.boolForKey(common::settings::hideRating()));
}

// Copies the table's selection to the array controller. It returns at once while restoring_ is
// set, since the table is then only being brought into line with that controller.
void LibraryViewController::takeTableSelection() {
    if (restoring_) return;
    QList<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows promises no order, so the rows are sorted to give the array controller
    // ascending indexes.
    std::sort(rows.begin(), rows.end());
    // Setting the indexes makes the array controller report a change; the flag keeps that report
    // from selecting the same rows in the table again.
    restoring_ = true;
    arrayController_->setSelectionIndexes(rows);
    restoring_ = false;
    // Only a change the user made runs the follow-up; the program's own reselections do not.
    // Changes that come faster than they can be shown (a key held down) are joined: the
    // selection is taken at once, its follow-up runs once the events already waiting are
    // handled, so the window never falls behind the keys.
    if (table_->userSelectionChange()) {
        table_->clearUserSelectionChange();
        // If a follow-up is already waiting, it will read the newest selection when it runs. Five
        // quick key presses handled before it therefore give five selections but one refresh.
        if (std::exchange(followUpPending_, true)) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the refresh, so that a selection made during it can queue another
                // follow-up.
                followUpPending_ = false;
                refreshForSelection();
            },
            Qt::QueuedConnection);
    }
}

// Copies the array controller's selection to the table. The flag makes takeTableSelection ignore
// the changes this causes, which would otherwise be sent straight back.
void LibraryViewController::restoreTableSelection() {
    restoring_ = true;
    selectRowsQuietly(*table_, arrayController_->selectionIndexes());
    restoring_ = false;
}

void LibraryViewController::scrollToSelectedRow() {
    const QList<int> rows = arrayController_->selectionIndexes();
    if (!rows.isEmpty()) table_->scrollTo(model_->index(rows.first(), 0));
}

// Selects one paper from code. The flag holds back the automatic copy to the table, which is then
// made once by hand. The follow-up runs before this returns, unlike after a user's click, and
// showLinks in the split view controller depends on that.
void LibraryViewController::select(Paper& paper) {
    restoring_ = true;
    arrayController_->setSelectedObjects({&paper});
    restoring_ = false;
    restoreTableSelection();
    scrollToSelectedRow();
    refreshForSelection();
}

// An empty list means that nothing is selected, while nullopt means that something selected is not
// a paper. Callers that need no such distinction use value_or with an empty list.
std::optional<QList<Paper*>> LibraryViewController::selectedPapers() const {
    QList<Paper*> papers;
    for (platform::ManagedObject* object : arrayController_->selectedObjects()) {
        auto* paper = dynamic_cast<Paper*>(object);
        if (!paper) return std::nullopt;
        papers << paper;
    }
    return papers;
}

// Returns null for a row outside the current arrangement, including the -1 Qt uses for no row, so
// callers must check the result.
Paper* LibraryViewController::arrangedPaper(int row) const {
    const auto& arranged = arrayController_->arrangedObjects();
    if (row < 0 || row >= arranged.size()) return nullptr;
    return dynamic_cast<Paper*>(arranged.at(row));
}

void LibraryViewController::openSelectedPapers() {
    const QList<Paper*> papers = selectedPapers().value_or(QList<Paper*>());
    // Above the limit nothing is opened at all, rather than the first few papers.
    if (papers.size() > maximumPapersOpened) return;
    // This comes before the test for a handler, so notes can be shown even when no open handler is
    // set. The null argument stands for the selection, which here is this one paper.
    if (papers.size() == 1 && shouldShowNotesInstead(*papers.first())) {
        showNotes(nullptr);
        return;
    }
    if (!openHandler_) return;
    for (Paper* paper : papers)
        openHandler_(*paper);
}

// A null paper means the selected papers. The titles are gathered for the log only; the handler
// gets the papers themselves, and an empty list if nothing is selected.
void LibraryViewController::showNotes(Paper* paper) {
    const QList<Paper*> papers =
        paper ? QList<Paper*>{paper} : selectedPapers().value_or(QList<Paper*>());
    QStringList titles;
    for (const Paper* shown : papers) {
        const std::optional<QString> title = shown->title();
        // A slash in a title becomes a hyphen in the log, and a paper without a title is logged
        // under the untitled text.
        titles << (title ? basekit::truncatedToWords(*title, 36).replace(u'/', u'-')
                         : common::texts::untitled());
    }
    basekit::log::ui().log("Show notes for [" + platform::quotedListForLog(titles) + "]");
    if (notesHandler_) notesHandler_(papers);
}

// The selection and the filters are cleared before the papers are rearranged, so the new
// arrangement is made without them. The follow-up comes last and reports the selection that
// results.
void LibraryViewController::resetLibraryView() {
    arrayController_->setSelectedObjects({});
    arrayController_->clearFilters();
    arrayController_->updateTags();
    arrayController_->rearrangeObjects();
    refreshForSelection();
    scrollToSelectedRow();
}

void LibraryViewController::selectFirstRow() {
    if (!arrayController_->arrangedObjects().isEmpty()) {
        // restoring_ is not set here, so the array controller's change signal brings the table's
        // selection along.
        arrayController_->setSelectionIndexes({0});
        table_->scrollTo(model_->index(0, 0));
    }
    // Runs for an empty library too, so that listeners are told that nothing is selected.
    refreshForSelection();
}

// The selection paths end here: listeners get the papers, the sharing items are switched on or
// off, and a deferred library refresh is carried out. A selection that is not all papers is
// reported as empty.
void LibraryViewController::refreshForSelection() {
    const QList<Paper*> papers = selectedPapers().value_or(QList<Paper*>());
    emit selectionFollowUp(papers);
    platform::NotificationCenter::defaultCenter().post(
        papers.isEmpty() ? notification::disableSharingToolbarItems()
                         : notification::enableSharingToolbarItems());
    if (refreshLibraryOnNextSelectionUpdate_) {
        // The mark is removed before the work, so that a follow-up set off by the rearranging does
        // not start it over.
        refreshLibraryOnNextSelectionUpdate_ = false;
        arrayController_->updateTags();
        arrayController_->rearrangeObjects();
    }
}

std::optional<basekit::AttributedString> LibraryViewController::activeTagsList() const {
    return storagekit::readForDisplay(
        [this] { return app::activeTagsList(*arrayController_->managedObjectContext()); });
}

// The handlers reach drops_ and commands_ through this controller when they are called, so both
// must exist before the user can drop something or open the menu.
void LibraryViewController::setUpDragAndDrop() {
    table_->setDragEnabled(true);
    table_->setDropHandlers(
        [this](const QMimeData& data, PapersTableView::DropTarget target) {
            return drops_->validateDrop(data, target.row, target.on);
        },
        [this](const QMimeData& data, PapersTableView::DropTarget target, QPoint point) {
            return drops_->acceptDrop(data, target.row, target.on, point);
        });
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, [this](QPoint point) {
        // rowAt gives -1 below the last row, and the menu is built for that case as well.
        const std::unique_ptr<QMenu> menu = contextMenu(table_->rowAt(point.y()));
        // A scroll area reports this position in viewport coordinates, so it is mapped from the
        // viewport and not from the table, whose header would shift it.
        if (!menu->isEmpty()) menu->exec(table_->viewport()->mapToGlobal(point));
    });
    connect(table_, &PapersTableView::deleteRequested, this, [this] { removeSelectedPapers(); });
}

// The array controller gets the same services as this controller keeps, so replacing them here
// replaces them in both.
void LibraryViewController::setServices(PapersTableServices services) {
    services_ = std::move(services);
    arrayController_->setServices(services_);
}

// The caller owns the menu and may find it empty. A clickedRow of -1 means that no row was under
// the pointer.
std::unique_ptr<QMenu> LibraryViewController::contextMenu(int clickedRow) {
    auto menu = std::make_unique<QMenu>();
    commands_->buildContextMenu(*menu, clickedRow);
    return menu;
}

void LibraryViewController::removeSelectedPapers() {
    const QList<int> rows = arrayController_->selectionIndexes();
    if (rows.isEmpty()) return;
    arrayController_->removeObjectsAtArrangedObjectIndexes(rows);
    // The removed papers were the selection, so the follow-up lets the detail pane and the sharing
    // items move on from them.
    refreshForSelection();
}

void LibraryViewController::setDefaultColumnWidths() {
    // The title takes whatever width the other columns leave, so the table never needs a
    // sideways scroll; the others start as wide as what they show, header included.
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(PapersTableModel::Title, QHeaderView::Stretch);
    header->setMinimumSectionSize(40);
    // Cells and header may use different fonts, so each text is measured in its own.
    const QFontMetrics cells(table_->font());
    const QFontMetrics titles(header->font());
    const int sortIndicatorRoom = header->style()->pixelMetric(QStyle::PM_HeaderMarkSize) + 12;
    // Takes the larger of the sample text plus 16 pixels and the column title plus room for the
    // sort arrow. If the sample measures 100, the title 120 and the room is 28, the width is
    // max(116, 148) = 148.
    const auto fit = [&](int column, const QString& widest) {
        const QString title = model_->headerData(column, Qt::Horizontal).toString();
        table_->setColumnWidth(column,
                               std::max(cells.horizontalAdvance(widest) + 16,
                                        titles.horizontalAdvance(title) + sortIndicatorRoom));
    };
    fit(PapersTableModel::Authors, QString(22, u'n'));
    fit(PapersTableModel::Journal, QString(16, u'n'));
    fit(PapersTableModel::Published, QStringLiteral("0000"));
    // A date with a two-digit day serves as the sample, and the extra digit leaves some room for
    // wider ones.
    fit(PapersTableModel::Added,
        basekit::mediumDateString(QDateTime(QDate(2000, 12, 28), QTime(12, 0))) +
            QStringLiteral("0"));
    // Five star characters, the width of a full rating.
    fit(PapersTableModel::Rating, QString(5, QChar(0x2605)));
    // The empty sample measures 0, so the column is as wide as its title needs, but at least 16
    // pixels.
    fit(PapersTableModel::Read, QString());
}

void LibraryViewController::restoreColumnState() {
    QHeaderView* header = table_->horizontalHeader();
    const auto saved = platform::UserDefaults::standard().data(common::settings::papersTable());
    // Restored before the papers are first sorted, so that they are sorted once (at 100,000
    // papers a sort is a noticeable part of the start): in the order the user left, else by
    // title. A column without an order of its own (an indicator the user left there) keeps the
    // titles' order.
    if (!saved || !header->restoreState(*saved))
        header->setSortIndicator(PapersTableModel::Title, Qt::AscendingOrder);
    // The model is sorted explicitly by what the header now shows. If that column yields no sort
    // descriptors, the title sort below takes its place while the indicator stays where it is.
    model_->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    if (arrayController_->sortDescriptors().isEmpty())
        model_->sort(PapersTableModel::Title, Qt::AscendingOrder);
    // Widths, order and sort are kept as the user leaves them.
    const auto save = [header] {
        platform::UserDefaults::standard().set(common::settings::papersTable(),
                                               header->saveState());
    };
    // Connected after the restore, so that restoring a state does not write it back. With this
    // controller as context the saving ends with it, even if the table lives on.
    connect(header, &QHeaderView::sectionResized, this, save);
    connect(header, &QHeaderView::sectionMoved, this, save);
    connect(header, &QHeaderView::sortIndicatorChanged, this, save);
}
} // namespace app

/*
 * Spreads one represented object over three tabs and a cover laid over them. A paper goes to each
 * tab and hides the cover; a selection status clears each tab and shows it. While the pane is
 * visible, an event filter on the application picks out its shortcut keys before the focused
 * widget handles them. Showing the pane installs the filter, and hiding or destroying it removes
 * the filter, with monitoring_ keeping the two in step.
 */
#include "app/detail/DetailTabViewController.h"

#include "app/detail/AbstractViewController.h"
#include "app/detail/DetailEnvironment.h"
#include "app/detail/LinksViewController.h"
#include "app/detail/SummaryViewController.h"
#include "app/model/Paper.h"
#include "basekit/KeyNumbers.h"
#include "common/DetailTexts.h"
#include "common/NotificationNames.h"
#include "deskkit/ModifierKeys.h"
#include "platform/notify/NotificationCenter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

using basekit::KeyNumbers;

std::optional<DetailTabViewController::DetailTabIndex>
DetailTabViewController::detailTabIndex(int rawValue) {
    // The check keeps the cast within the declared tabs: 2 gives links, while 3 and -1 give
    // nullopt.
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<DetailTabIndex>(rawValue);
}

DetailTabViewController::DetailTabViewController(std::shared_ptr<DetailEnvironment> environment,
                                                 QWidget* parent)
    : QWidget(parent)
    , environment_(std::move(environment)) {
    tabs_ = new QTabWidget(this);
    summary_ = new SummaryViewController(environment_, tabs_);
    abstract_ = new AbstractViewController(environment_, tabs_);
    links_ = new LinksViewController(environment_, tabs_);
    // The tabs must be added in the order of DetailTabIndex, because selectTab uses the enum's
    // number as the tab position.
    tabs_->addTab(summary_, common::texts::summaryTab());
    tabs_->addTab(abstract_, common::texts::abstractTab());
    tabs_->addTab(links_, common::texts::linksTab());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);

    // The pane starts covered until a paper is pushed in.
    overlay_ = new NoSelectionView(this);
    showOverlay(NoSelectionView::Status::noSelection);

    platform::NotificationCenter::defaultCenter().addObserver(
        this, common::notification::paperDeleted(), [this](const auto&) {
            // Clearing waits for the event loop, so the code that posted the notification finishes
            // first. With this as its context, the timer does nothing once the pane is gone.
            QTimer::singleShot(
                0, this, [this] { setRepresentedObject(NoSelectionView::Status::noSelection); });
        });
}

DetailTabViewController::~DetailTabViewController() {
    // A pane destroyed while visible no longer reaches its own hideEvent, since the base
    // destructor runs after this class's part is gone.
    if (monitoring_) qApp->removeEventFilter(this);
}

void DetailTabViewController::setRepresentedObject(const RepresentedObject& object) {
    // A null Paper* is treated like the empty variant: neither branch takes it, and tabs and cover
    // stay as they are.
    if (const auto* status = std::get_if<NoSelectionView::Status>(&object)) {
        summary_->setRepresentedObject(nullptr);
        abstract_->setRepresentedObject(nullptr);
        links_->setRepresentedObject(nullptr);
        showOverlay(*status);
    } else if (Paper* const* paper = std::get_if<Paper*>(&object); paper && *paper) {
        summary_->setRepresentedObject(*paper);
        abstract_->setRepresentedObject(*paper);
        links_->setRepresentedObject(*paper);
        overlay_->hide();
    }
}

Paper* DetailTabViewController::paper() const {
    // Each tab is given the same paper, so one of them can answer for the pane.
    return summary_->paper();
}

void DetailTabViewController::showOverlay(NoSelectionView::Status status) {
    overlay_->setStatus(status);
    // The cover is in no layout, so its size is set by hand here and in resizeEvent, and raise
    // puts it above the tabs.
    overlay_->setGeometry(rect());
    overlay_->raise();
    overlay_->show();
}

void DetailTabViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
}

void DetailTabViewController::selectTab(DetailTabIndex index) {
    const int requested = static_cast<int>(index);
    // Only a repeated choice toggles: from Links, the first Ctrl+1 goes to Summary and the second
    // switches its notes.
    if (tabs_->currentIndex() != requested)
        tabs_->setCurrentIndex(requested);
    else if (index == DetailTabIndex::summary)
        summary_->toggleNotesTab();
}

void DetailTabViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!monitoring_) {
        qApp->installEventFilter(this);
        monitoring_ = true;
    }
}

void DetailTabViewController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (monitoring_) {
        qApp->removeEventFilter(this);
        monitoring_ = false;
    }
}

std::optional<DetailTabViewController::DetailTabIndex>
DetailTabViewController::shortcutTab(const QKeyEvent& event) {
    if (!deskkit::commandKeyIsDown(event)) return std::nullopt;
    // A key without a number falls back to KeyNumbers::r, which no case lists, so it ends in the
    // default.
    switch (basekit::keyNumbers(event).value_or(KeyNumbers::r)) {
    case KeyNumbers::alpha1:
    case KeyNumbers::numeric1:
        return DetailTabIndex::summary;
    case KeyNumbers::alpha2:
    case KeyNumbers::numeric2:
        return DetailTabIndex::abstract;
    case KeyNumbers::alpha3:
    case KeyNumbers::numeric3:
        return DetailTabIndex::links;
    default:
        return std::nullopt;
    }
}

bool DetailTabViewController::findShortcutApplies(const QKeyEvent& event) const {
    if (!deskkit::commandKeyIsDown(event) || event.key() != Qt::Key_F) return false;
    // An inactive window keeps its focus widget: the key is ours only while our window is the
    // one typed in.
    if (!window() || !window()->isActiveWindow()) return false;
    const QWidget* focus = window()->focusWidget();
    if (!focus) return false;
    if (summary_->isOwnTextResponder(focus)) return true;
    // In the Links tab a line edit must hold the focus; with the focus on the table, the key
    // passes on.
    return qobject_cast<const QLineEdit*>(focus) && links_->isAncestorOf(focus);
}

bool DetailTabViewController::eventFilter(QObject* watched, QEvent* event) {
    // One keystroke can arrive as a shortcut override and then as a press. Both are consumed, but
    // only the press acts, so the command runs once. Key events also pass through the native
    // window object, which the widget test leaves out.
    const bool press = event->type() == QEvent::KeyPress;
    // Taking the shortcut override as well lets these keys win over text fields' own keys and
    // the window's shortcuts.
    if ((!press && event->type() != QEvent::ShortcutOverride) || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (findShortcutApplies(key)) {
        event->accept();
        // The key is consumed even when no search function is set.
        if (press && environment_->focusSearchField) environment_->focusSearchField();
        return true;
    }
    if (const auto tab = shortcutTab(key)) {
        event->accept();
        if (press) selectTab(*tab);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace app

/*
 * Recomputes four menus each time one is about to open. The Paper menu has fixed items whose tags
 * pick a state worked out from the library's selection, while the recent and template menus are
 * cleared and filled again. A recent item carries an index, not a paper, and its handler repeats
 * the query to turn that index back into a paper. A template item carries its template text and
 * writes it to the settings, where the next opening reads it back to place the check mark.
 */
#include "app/window/MenuUpdater.h"

#include "app/model/Paper.h"
#include "app/model/Supplementary.h"
#include "app/text/ClipboardFavoritesStore.h"
#include "app/window/LibrarySplitViewController.h"
#include "app/window/LibraryViewController.h"

#include "basekit/StringHelpers.h"
#include "common/NotificationNames.h"
#include "common/SettingsKeys.h"
#include "common/TemplateLiterals.h"
#include "common/WindowTexts.h"
#include "deskkit/MenuUpdates.h"
#include "deskkit/PlainText.h"
#include "hostkit/AlternateMenuItems.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "storagekit/ContextHelpers.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionButton>

namespace app {

namespace {

// Written by showState and read by isMixed, so both must go through this one name.
const char mixedProperty[] = "mixed";

// Has the current style draw its own checkbox in the partly checked state on a transparent pixmap,
// so the mark looks like the style's other boxes. The indicator's width serves as both sides of
// the square.
QIcon mixedIcon() {
    QStyle* style = QApplication::style();
    const int size = style->pixelMetric(QStyle::PM_IndicatorWidth);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOptionButton option;
    option.rect = QRect(0, 0, size, size);
    option.state = QStyle::State_Enabled | QStyle::State_NoChange;
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    return QIcon(pixmap);
}

// An empty TriState means mixed. The property and the icon are written for plain states too,
// because an item that was mixed at the last opening must lose both when it becomes simply on or
// off.
void showState(QAction& item, TriState state) {
    item.setChecked(state.value_or(false));
    const bool mixed = !state.has_value();
    item.setProperty(mixedProperty, mixed);
    item.setIcon(mixed ? mixedIcon() : QIcon());
}

} // namespace

// The split controller is held by reference and must outlive this object. The recent menu
// dereferences the context without a check, so it must not be null.
MenuUpdater::MenuUpdater(LibrarySplitViewController& split,
                         std::shared_ptr<platform::ManagedObjectContext> context, QObject* parent)
    : QObject(parent)
    , split_(split)
    , context_(std::move(context)) {
    paper_ = new QMenu(common::texts::paperMenu());
    // These tags must stay in step with the cases of paperItemState: a tag without a case there
    // would show as unchecked.
    for (int tag = 1; tag <= 3; ++tag) {
        QAction* item = paper_->addAction(common::texts::paperItem(tag));
        item->setData(tag);
        item->setCheckable(true);
    }
    deskkit::keepMenuCurrent(*paper_, [this] { updatePaperMenu(); });

    recent_ = new QMenu(common::texts::recentMenu());
    deskkit::keepMenuCurrent(*recent_, [this] { updateRecentMenu(); });
    template_ = new QMenu(common::texts::templateMenu());
    deskkit::keepMenuCurrent(*template_, [this] { updateTemplateMenu(); });
    alternateTemplate_ = new QMenu(common::texts::alternateTemplateMenu());
    deskkit::keepMenuCurrent(*alternateTemplate_, [this] { updateAlternateTemplateMenu(); });
}

// The menus are created without a parent, so they belong to this object, and the pointers given
// out by its getters are invalid from here on.
MenuUpdater::~MenuUpdater() {
    delete paper_;
    delete recent_;
    delete template_;
    delete alternateTemplate_;
}

QAction* MenuUpdater::paperItem(int tag) const {
    for (QAction* item : paper_->actions())
        if (item->data().toInt() == tag) return item;
    return nullptr;
}

TriState MenuUpdater::paperItemState(int tag, const QList<Paper*>& selection) {
    switch (tag) {
    case 1:
        return readState(selection);
    case 2:
        return priorityReadState(selection);
    // Two selected papers that are both open access still give off, since the flag is looked up
    // only for a selection of exactly one. One paper without supplementary data gives off as well.
    case 3: {
        const Supplementary* supplementary =
            selection.size() == 1 ? selection.first()->supplementaryData() : nullptr;
        return supplementary && supplementary->openAccess();
    }
    default:
        return false;
    }
}

bool MenuUpdater::isMixed(const QAction& item) {
    return item.property(mixedProperty).toBool();
}

void MenuUpdater::updatePaperMenu() {
    LibraryViewController* library = split_.libraryViewController();
    const std::optional<QList<Paper*>> selection =
        library ? library->selectedPapers() : std::nullopt;
    // Without a library or a selection value the marks stay as they were. An empty list is a
    // different case: it goes on and re-marks the items.
    if (!selection) return;
    for (QAction* item : paper_->actions())
        showState(*item, paperItemState(item->data().toInt(), *selection));
}

// Queries the supplementary records, which hold both the opening time and the DOI, and follows
// each one to its paper. A record without a paper is dropped after the fetch, so callers must go
// by the size of the list and not by the count asked for.
QList<Paper*> MenuUpdater::recentlyOpenedPapers(platform::ManagedObjectContext& context) {
    const QList<platform::ManagedObject*> found = storagekit::readForDisplay([&] {
        return storagekit::arrayOfObjects(
            context, Supplementary::entityName(),
            platform::Predicate::all({platform::Predicate::isNotNil(QStringLiteral("lastOpened")),
                                      platform::Predicate::isNotNil(QStringLiteral("doi"))}),
            {platform::SortDescriptor(QStringLiteral("lastOpened"), false)}, recentPaperCount);
    });
    QList<Paper*> papers;
    for (platform::ManagedObject* object : found)
        if (auto* supplementary = dynamic_cast<Supplementary*>(object))
            if (Paper* paper = supplementary->paper()) papers << paper;
    return papers;
}

void MenuUpdater::updateRecentMenu() {
    const QList<Paper*> papers = recentlyOpenedPapers(*context_);
    // Without this the new items would be added below those of the last opening.
    recent_->clear();
    if (papers.isEmpty()) {
        recent_->addAction(common::texts::noItems())->setEnabled(false);
        return;
    }
    for (int index = 0; index < papers.size(); ++index) {
        const std::optional<QString> title = papers[index]->title();
        const QString shown =
            deskkit::menuItemText(title ? basekit::truncatedToWords(*title, recentTitleLength)
                                        : common::texts::untitled());
        // Each paper gets two items with the same text and index: the plain one selects the paper
        // in the library, and its Command alternate opens it.
        QAction* item = recent_->addAction(shown);
        item->setData(index);
        connect(item, &QAction::triggered, this, [this, index] { showRecentPaper(index); });
        QAction* alternate = hostkit::addAlternateItem(
            *recent_, shown, [this, index] { openRecentPaper(index); }, QKeySequence(),
            deskkit::ModifierKey::Command);
        alternate->setData(index);
        alternate->setIcon(QIcon::fromTheme(QStringLiteral("text-x-generic")));
    }
}

// The list may have changed since the menu was filled, so the index is checked against the fresh
// one: with four papers, 3 is the last accepted index and 4 does nothing. The paper is posted as a
// base class pointer, and receivers have to read it as that type.
void MenuUpdater::showRecentPaper(int index) {
    const QList<Paper*> papers = recentlyOpenedPapers(*context_);
    if (index < 0 || index >= papers.size()) return;
    platform::NotificationCenter::defaultCenter().post(
        common::notification::selectPaper(),
        {{common::notification::key::paper(),
          QVariant::fromValue(static_cast<platform::ManagedObject*>(papers[index]))}});
}

void MenuUpdater::openRecentPaper(int index) {
    const QList<Paper*> papers = recentlyOpenedPapers(*context_);
    if (index < 0 || index >= papers.size()) return;
    LibraryViewController* library = split_.libraryViewController();
    if (library && library->openHandler()) library->openHandler()(*papers[index]);
}

// The mark compares template texts, not labels, so a renamed favourite stays marked, and none is
// marked when the current text matches no favourite. The fallback stands in while the setting has
// no value.
void MenuUpdater::updateTemplates(QMenu& menu, const QString& key, const QString& fallback) {
    const QList<ClipboardFavorite> favourites = ClipboardFavoritesStore::load();
    const QString current = platform::UserDefaults::standard().string(key).value_or(fallback);
    menu.clear();
    for (const ClipboardFavorite& favourite : favourites) {
        QAction* item = menu.addAction(deskkit::menuItemText(favourite.label));
        item->setCheckable(true);
        item->setChecked(favourite.templateText == current);
        item->setData(favourite.templateText);
        // The key and the text are captured by value, because the item is triggered long after
        // this call and its references are gone.
        connect(item, &QAction::triggered, this, [key, text = favourite.templateText] {
            platform::UserDefaults::standard().set(key, text);
        });
    }
}

void MenuUpdater::updateTemplateMenu() {
    updateTemplates(*template_, common::settings::copyTemplate(),
                    common::templates::defaultClipboardTemplate());
}

void MenuUpdater::updateAlternateTemplateMenu() {
    updateTemplates(*alternateTemplate_, common::settings::copyAlternateTemplate(),
                    common::templates::alternateClipboardTemplate());
}

} // namespace app

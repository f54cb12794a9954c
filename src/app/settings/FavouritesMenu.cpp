/*
 * Shows the favourite templates as a button's menu and carries out what is chosen there. Applying
 * a favourite writes its template to the user defaults under key_, while updating, saving,
 * renaming and removing compute a new list, which change shows and then stores. Names come from
 * window-modal dialogs that report back through signals, with renamingFavouriteID_ remembering the
 * entry between opening and accepting. The list is loaded again whenever the button is shown, and
 * each new list rebuilds the whole menu.
 */
#include "app/settings/FavouritesMenu.h"

#include "app/settings/FavouriteListOperations.h"
#include "app/text/ClipboardFavoritesStore.h"

#include "common/SettingsTexts.h"
#include "deskkit/PlainText.h"
#include "panekit/SymbolIcon.h"
#include "platform/defaults/UserDefaults.h"

#include <QAction>
#include <QMenu>

namespace app {

namespace texts = common::settingstexts;

namespace {

// An item of the menu that runs the action when chosen, standing for the favourite with that id.
template <typename Action>
QAction* addItem(QMenu& menu, const QIcon& icon, const QString& text, const QObject* context,
                 const QUuid& id, Action action) {
    QAction* item = menu.addAction(icon, text);
    item->setData(id);
    // With the context as receiver, the connection ends when that object is destroyed, so the
    // action's captured pointer is not used after it.
    QObject::connect(item, &QAction::triggered, context, action);
    return item;
}

} // namespace

FavouritesMenu::FavouritesMenu(platform::UserDefaults& defaults, const QString& key,
                               const QString& fallback, DialogMaker dialogs, QWidget* parent)
    : QToolButton(parent)
    , defaults_(defaults)
    , key_(key)
    , fallback_(fallback)
    , dialogs_(std::move(dialogs))
    , menu_(new QMenu(this)) {
    // An empty maker falls back to the real dialog; a caller can pass its own to supply the
    // dialogs.
    if (!dialogs_)
        dialogs_ = [](FavouriteNameDialog::Kind kind, QWidget* parent) {
            return new FavouriteNameDialog(kind, parent);
        };
    setObjectName(QStringLiteral("favourites"));
    setText(texts::favourites());
    setIcon(panekit::symbolIcon(QStringLiteral("star")));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setMenu(menu_);
    // The list is still empty here, so the menu holds just the item for a new favourite until the
    // first show loads the stored ones.
    rebuild();
}

void FavouritesMenu::showEvent(QShowEvent* event) {
    QToolButton::showEvent(event);
    setFavorites(ClipboardFavoritesStore::load());
}

// The template in use: the stored value, or the fallback while nothing is stored under the key.
QString FavouritesMenu::currentTemplate() const {
    return defaults_.string(key_).value_or(fallback_);
}

// Replaces the list on screen without saving it, as suits a list that has just been loaded.
void FavouritesMenu::setFavorites(QList<ClipboardFavorite> favorites) {
    favorites_ = std::move(favorites);
    rebuild();
}

// The way for the user's edits: show first, then save the same list.
void FavouritesMenu::change(const QList<ClipboardFavorite>& favorites) {
    setFavorites(favorites);
    ClipboardFavoritesStore::save(favorites_);
}

void FavouritesMenu::applyFavourite(const ClipboardFavorite& favourite) {
    defaults_.set(key_, favourite.templateText);
}

void FavouritesMenu::updateFavourite(const ClipboardFavorite& favourite) {
    if (const auto changed = favourites::updated(favorites_, favourite, currentTemplate()))
        change(*changed);
}

void FavouritesMenu::removeFavourite(const ClipboardFavorite& favourite) {
    change(favourites::removed(favorites_, favourite.id));
}

void FavouritesMenu::saveFavourite(const QString& name) {
    if (const auto changed = favourites::savedByName(favorites_, name, currentTemplate()))
        change(*changed);
}

// The id is forgotten only after a successful rename. When no rename is under way the id is empty,
// renamed answers nothing and the list is not saved.
void FavouritesMenu::commitRename(const QString& label) {
    const auto changed = favourites::renamed(favorites_, renamingFavouriteID_, label);
    if (!changed) return;
    change(*changed);
    renamingFavouriteID_.reset();
}

FavouriteNameDialog* FavouritesMenu::openDialog(FavouriteNameDialog::Kind kind,
                                                const QString& text) {
    FavouriteNameDialog* dialog = dialogs_(kind, window());
    // Qt defers this deletion to the event loop, so the handlers of accepted can still read the
    // dialog's text.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setText(text);
    return dialog;
}

void FavouritesMenu::beginCreate() {
    FavouriteNameDialog* dialog = openDialog(FavouriteNameDialog::Kind::Save, QString());
    // The text is empty at this point, so the accepting button starts disabled until three
    // characters are typed.
    dialog->setAcceptable(favourites::canSave);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { saveFavourite(dialog->text()); });
    // Returns at once; the result arrives through accepted.
    dialog->open();
}

void FavouritesMenu::beginRename(const ClipboardFavorite& favourite) {
    // Set before the dialog gets its rule, because setAcceptable judges immediately and needs the
    // id to leave the favourite's own label out of the comparison.
    renamingFavouriteID_ = favourite.id;
    FavouriteNameDialog* dialog = openDialog(FavouriteNameDialog::Kind::Rename, favourite.label);
    // The list may change while the alert is up (another tab saved): judge against the
    // menu's list as it is at each keystroke.
    dialog->setAcceptable([this](const QString& label) {
        return favourites::canRename(favorites_, renamingFavouriteID_, label);
    });
    connect(dialog, &QDialog::accepted, this, [this, dialog] { commitRename(dialog->text()); });
    // Cancelling must clear the id too, or it would go on naming a favourite that nobody is
    // renaming.
    connect(dialog, &QDialog::rejected, this, [this] { renamingFavouriteID_.reset(); });
    dialog->open();
}

// Empties the menu and fills it from favorites_. An empty list gives only the item for a new
// favourite; otherwise the favourites to apply come first, then the three submenus, then that
// item.
void FavouritesMenu::rebuild() {
    // The item being chosen may be the one that changes the list: old items go once its
    // signal has returned.
    for (QAction* old : menu_->actions()) {
        // Removing an action from a menu does not delete it, hence the deletions below. A submenu
        // is deleted as a whole, taking its own menu action and its items with it.
        menu_->removeAction(old);
        if (QMenu* submenu = old->menu(); submenu && submenu->parent() == menu_)
            submenu->deleteLater();
        else if (old->parent() == menu_)
            old->deleteLater();
    }
    const auto newItem = [this] {
        addItem(*menu_, panekit::symbolIcon(QStringLiteral("plus")), texts::newFavourite(), this,
                {}, [this] { beginCreate(); });
    };
    if (favorites_.isEmpty()) {
        newItem();
        return;
    }
    menu_->addSection(texts::favouriteTemplatesSection());
    // Each handler holds a copy of its favourite, so it stays valid when the list is replaced,
    // including by the very action that is running.
    for (const ClipboardFavorite& favourite : favorites_)
        addItem(*menu_, {}, deskkit::menuItemText(favourite.label), this, favourite.id,
                [this, favourite] { applyFavourite(favourite); });
    menu_->addSeparator();
    const auto submenu = [this](const char* symbol, const QString& title) {
        auto* made = new QMenu(title, menu_);
        made->setIcon(panekit::symbolIcon(QString::fromLatin1(symbol)));
        menu_->addMenu(made);
        return made;
    };
    QMenu* updates = submenu("arrow.right.square", texts::updateFavourite());
    QMenu* renames = submenu("pencil", texts::renameFavourite());
    QMenu* removals = submenu("trash", texts::removeFavouritesMenu());
    const QIcon trash = panekit::symbolIcon(QStringLiteral("trash"), Qt::red);
    // Each favourite gets one item in each submenu, so all three follow the list's order. Only the
    // rename items end in an ellipsis, as they open a dialog while the others act at once.
    for (const ClipboardFavorite& favourite : favorites_) {
        const QString label = deskkit::menuItemText(favourite.label);
        addItem(*updates, {}, label, this, favourite.id,
                [this, favourite] { updateFavourite(favourite); });
        addItem(*renames, {}, label + u'\u2026', this, favourite.id,
                [this, favourite] { beginRename(favourite); });
        addItem(*removals, trash, label, this, favourite.id,
                [this, favourite] { removeFavourite(favourite); });
    }
    menu_->addSeparator();
    newItem();
}

} // namespace app

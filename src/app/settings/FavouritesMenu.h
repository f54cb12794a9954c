#pragma once

#include "app/settings/FavouriteNameDialog.h"
#include "app/text/ClipboardFavorite.h"

#include <QList>
#include <QToolButton>

#include <functional>
#include <optional>

class QMenu;

namespace platform {
class UserDefaults;
}

namespace app {

// "Favourites" beside a clipboard template: applies a saved favourite to the template, saves
// the template as one, and updates, renames or removes them. It holds its own copy of the
// stored list, loaded each time the button comes on screen (never when the menu opens), and
// saves the whole list after each change it makes.
class FavouritesMenu : public QToolButton {
    Q_OBJECT
public:
    // Makes the name alerts; the menu opens them without a modal loop and owns them until they
    // close.
    using DialogMaker = std::function<FavouriteNameDialog*(FavouriteNameDialog::Kind, QWidget*)>;

    // The template is the key's value, else the fallback; applying a favourite writes the key.
    FavouritesMenu(platform::UserDefaults& defaults, const QString& key, const QString& fallback,
                   DialogMaker dialogs = {}, QWidget* parent = nullptr);

    const QList<ClipboardFavorite>& favorites() const { return favorites_; }
    QMenu& favouritesMenu() const { return *menu_; }

    void applyFavourite(const ClipboardFavorite& favourite);
    void updateFavourite(const ClipboardFavorite& favourite);
    void removeFavourite(const ClipboardFavorite& favourite);
    void beginCreate();
    void beginRename(const ClipboardFavorite& favourite);
    void saveFavourite(const QString& name);
    void commitRename(const QString& label);
    const std::optional<QUuid>& renamingFavouriteID() const { return renamingFavouriteID_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString currentTemplate() const;
    // Takes the list and rebuilds the menu; a change made here is also saved.
    void setFavorites(QList<ClipboardFavorite> favorites);
    void change(const QList<ClipboardFavorite>& favorites);
    void rebuild();
    FavouriteNameDialog* openDialog(FavouriteNameDialog::Kind kind, const QString& text);

    platform::UserDefaults& defaults_;
    QString key_;
    QString fallback_;
    DialogMaker dialogs_;
    QMenu* menu_;
    QList<ClipboardFavorite> favorites_;
    std::optional<QUuid> renamingFavouriteID_;
};

} // namespace app

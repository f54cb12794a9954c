/*
 * Drives the favourites menus of the clipboard settings pane as a user would, by triggering
 * actions and typing into the name dialog. Each tab's menu works on its own template key, while
 * the list of favourites is stored under one key that both share. Tests put their starting list
 * into the defaults before building the pane, then check the menu's items, the editor and the
 * stored values. A menu picks up a list changed by the other tab only when its own tab is shown
 * again.
 */
#include "GTestQtPrinters.h"

#include "app/settings/FavouriteNameDialog.h"
#include "app/settings/FavouritesMenu.h"
#include "app/text/ClipboardFavoritesStore.h"

#include "platform/defaults/UserDefaults.h"
#include "settingspanes/SettingsClipboardView.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using app::ClipboardFavorite;
using app::ClipboardFavoritesStore;
using app::FavouriteNameDialog;
using app::FavouritesMenu;

namespace {

// The standard defaults are shared by the whole process, which is why the fixture clears its keys
// both before and after each test.
platform::UserDefaults& defaults() {
    return platform::UserDefaults::standard();
}

const QString defaultKey = QStringLiteral("Copy_Template");
const QString alternateKey = QStringLiteral("Copy_Alternate_Template");
const QString favouritesKey = QStringLiteral("ClipboardFavorites");

// The clipboard pane with a favourites menu on each tab; the menus' alerts are kept here for
// the test to fill in.
class FavouritesMenuTest : public testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override {
        // The pane goes first, so no menu or editor is left working on the keys while they are
        // removed.
        pane.reset();
        clear();
    }
    static void clear() {
        for (const QString& key : {defaultKey, alternateKey, favouritesKey})
            defaults().removeObject(key);
    }

    // A list the menus should show from the start must be saved before this call, as the menus do
    // not follow later changes to the store on their own.
    void makePane() {
        pane = std::make_unique<settingspanes::SettingsClipboardView>(
            defaults(), [this](const QString& key, const QString& fallback, QWidget* parent) {
                // The menu is created with the widget passed in as its parent; the list below
                // holds plain pointers, to be used only while the pane exists.
                auto* menu = new FavouritesMenu(
                    defaults(), key, fallback,
                    [this](FavouriteNameDialog::Kind kind, QWidget* parent) {
                        // Keeps the latest dialog in a QPointer, which turns null when the dialog
                        // is destroyed, so a test can assert on it before use.
                        dialog = new FavouriteNameDialog(kind, parent);
                        return dialog.data();
                    },
                    parent);
                menus << menu;
                return menu;
            });
        pane->show();
        // Lets the show events arrive before the test looks at the menus.
        QCoreApplication::processEvents();
    }

    // The menu's items, top to bottom: sections in brackets, submenus with their items.
    static QStringList items(const QMenu& menu) {
        QStringList out;
        for (const QAction* action : menu.actions()) {
            // Submenus are tested first and expanded by recursion, giving for example
            // "Update(Short)". A Qt menu section is a separator with a text, so only the text
            // tells "[Templates]" from a plain "-".
            if (action->menu())
                out << action->text() + "(" + items(*action->menu()).join(",") + ")";
            else if (action->isSeparator())
                out << (action->text().isEmpty() ? "-" : "[" + action->text() + "]");
            else
                out << action->text();
        }
        return out;
    }
    // Searches the top level only and passes over separators, so a section heading is not taken
    // for a favourite of the same name. The result is null if nothing matches.
    static QAction* item(const QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text() == text && !action->isSeparator()) return action;
        return nullptr;
    }
    // Reads the stored list, not the menu, so it shows what a change has written.
    static QStringList labels() {
        QStringList out;
        for (const ClipboardFavorite& favourite : ClipboardFavoritesStore::load())
            out << favourite.label;
        return out;
    }
    void switchTo(int tab) {
        pane->tabs().setCurrentIndex(tab);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<settingspanes::SettingsClipboardView> pane;
    QList<FavouritesMenu*> menus;
    QPointer<FavouriteNameDialog> dialog;
};

} // namespace

TEST_F(FavouritesMenuTest, ChoosingAFavouriteReplacesOnlyItsOwnTabsTemplate) {
    ClipboardFavoritesStore::save({{QUuid::createUuid(), "Short", "{{DOI}}"}});
    makePane();
    ASSERT_EQ(menus.size(), 2);
    switchTo(1);
    const QMenu& menu = menus[1]->favouritesMenu();
    EXPECT_EQ(items(menu), (QStringList{"[Templates]", "Short", "-", "Update(Short)",
                                        "Rename(Short\u2026)", "Remove(Short)", "-", "New\u2026"}));
    // Read beforehand instead of assumed empty, since clearing a key can still leave a registered
    // default showing through.
    const auto otherTab = defaults().string(defaultKey); // the registered default, if any
    item(menu, "Short")->trigger();
    EXPECT_EQ(defaults().string(alternateKey), "{{DOI}}");
    EXPECT_EQ(pane->editor(1).toPlainText(), "{{DOI}}");
    EXPECT_EQ(defaults().string(defaultKey), otherTab);
    EXPECT_EQ(labels(), QStringList{"Short"}) << "the list is not touched";
}

TEST_F(FavouritesMenuTest, AListSavedByTheOtherTabShowsAfterSwitchingTabsNotWhenOpening) {
    makePane();
    EXPECT_EQ(items(menus[0]->favouritesMenu()), QStringList{"New\u2026"});

    // The other tab's menu saves its template under a name, through its alert.
    defaults().set(alternateKey, "see https://example.org/a");
    menus[1]->beginCreate();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->kind(), FavouriteNameDialog::Kind::Save);
    QTest::keyClicks(&dialog->lineEdit(), "  Web link ");
    QTest::mouseClick(&dialog->acceptButton(), Qt::LeftButton);
    EXPECT_EQ(labels(), QStringList{"Web link"});
    // The stored id is in upper case without braces, whereas QUuid::toString() writes lower case.
    const QString id =
        ClipboardFavoritesStore::load().first().id.toString(QUuid::WithoutBraces).toUpper();
    // The comparison is byte for byte: it fixes the order of the keys, the absence of spaces and
    // the escaped slashes.
    EXPECT_EQ(defaults().data(favouritesKey),
              QByteArray(R"([{"id":")" + id.toLatin1() +
                         R"(","label":"Web link","template":"see https:\/\/example.org\/a"}])"));

    // Opening the first tab's menu does not reload it; showing its tab again does.
    QMenu& first = menus[0]->favouritesMenu();
    // popup() returns at once, where exec() would block the test until the menu closed.
    first.popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(items(first), QStringList{"New\u2026"});
    first.hide();
    // The first tab is already current, so selecting it alone would show nothing anew; the test
    // has to leave it and come back.
    switchTo(1);
    switchTo(0);
    EXPECT_EQ(items(first).mid(0, 2), (QStringList{"[Templates]", "Web link"}));
}

TEST_F(FavouritesMenuTest, SaveAlertNeedsThreeCharactersAndThreeSpacesSaveNothing) {
    makePane();
    FavouritesMenu& menu = *menus[0];
    menu.beginCreate();
    ASSERT_TRUE(dialog);
    QPushButton& save = dialog->acceptButton();
    EXPECT_EQ(save.text(), "Save");
    EXPECT_FALSE(save.isEnabled());
    QTest::keyClicks(&dialog->lineEdit(), "ab");
    EXPECT_FALSE(save.isEnabled());
    QTest::keyClicks(&dialog->lineEdit(), "c");
    EXPECT_TRUE(save.isEnabled());
    dialog->lineEdit().setText("   ");
    EXPECT_TRUE(save.isEnabled());
    QTest::mouseClick(&save, Qt::LeftButton);
    // The key must be absent altogether: an empty list written here would also leave the menu
    // without favourites, but it would count as a change to the store.
    EXPECT_FALSE(defaults().object(favouritesKey).has_value());
    EXPECT_TRUE(menu.favorites().isEmpty());

    // The alert opens empty again, whatever was typed last time.
    menu.beginCreate();
    EXPECT_EQ(dialog->text(), "");
    QTest::mouseClick(&dialog->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(defaults().object(favouritesKey).has_value());
}

TEST_F(FavouritesMenuTest, RenameUpdateAndRemoveThroughTheMenu) {
    const QUuid beta = QUuid::createUuid();
    ClipboardFavoritesStore::save({{QUuid::createUuid(), "alpha", "1"}, {beta, "Beta", "2"}});
    makePane();
    FavouritesMenu& menu = *menus[0];
    QMenu& rename = *item(menu.favouritesMenu(), "Rename")->menu();

    item(rename, "Beta\u2026")->trigger();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->kind(), FavouriteNameDialog::Kind::Rename);
    EXPECT_EQ(dialog->text(), "Beta");
    // The id is held from opening the dialog until it is accepted or cancelled, and both ways out
    // must reset it, as checked below.
    EXPECT_EQ(menu.renamingFavouriteID(), beta);
    dialog->lineEdit().setText("ALPHA");
    EXPECT_FALSE(dialog->acceptButton().isEnabled()) << "another favourite's label";
    dialog->lineEdit().setText("BETA");
    EXPECT_TRUE(dialog->acceptButton().isEnabled()) << "its own label in another case";
    dialog->lineEdit().setText("Aardvark");
    QTest::mouseClick(&dialog->acceptButton(), Qt::LeftButton);
    EXPECT_EQ(labels(), (QStringList{"Aardvark", "alpha"}));
    EXPECT_EQ(menu.renamingFavouriteID(), std::nullopt);

    // The submenu is looked up again, since the rename changed the list that its items stand for.
    item(*item(menu.favouritesMenu(), "Rename")->menu(), "alpha\u2026")->trigger();
    QTest::mouseClick(&dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(menu.renamingFavouriteID(), std::nullopt);

    // Update gives the favourite the editor's template and keeps the order.
    defaults().set(defaultKey, "{{PMC_URL}}");
    item(*item(menu.favouritesMenu(), "Update")->menu(), "alpha")->trigger();
    const auto stored = ClipboardFavoritesStore::load();
    ASSERT_EQ(stored.size(), 2);
    // After the rename "alpha" is second. It takes the new template, while "Aardvark", formerly
    // "Beta", keeps its "2".
    EXPECT_EQ(stored[1].templateText, "{{PMC_URL}}");
    EXPECT_EQ(stored[0].templateText, "2");

    // Removing, without asking, down to the empty list: stored as "[]", only "New…" left.
    for (const char* label : {"alpha", "Aardvark"})
        item(*item(menu.favouritesMenu(), "Remove")->menu(), label)->trigger();
    // Carries out pending deleteLater() calls now; they would otherwise wait for an event loop
    // that the test does not return to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(defaults().data(favouritesKey), QByteArray("[]"));
    EXPECT_EQ(items(menu.favouritesMenu()), QStringList{"New\u2026"});
}

TEST_F(FavouritesMenuTest, AnUnreadableStoredListShowsOnlyNewAndIsReplacedByTheNextChange) {
    defaults().set(favouritesKey,
                   QByteArray(R"([{"id":"not a uuid","label":"x","template":"y"}])"));
    makePane();
    EXPECT_EQ(items(menus[0]->favouritesMenu()), QStringList{"New\u2026"});
    // Saves without the dialog. The unreadable entry is not carried over, so the stored list then
    // holds just the new favourite.
    menus[0]->saveFavourite("Plain");
    EXPECT_EQ(labels(), QStringList{"Plain"});
}

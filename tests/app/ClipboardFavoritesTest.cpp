/*
 * Covers the list of clipboard favourites kept in the user defaults: its JSON form, the choice of
 * a free label, and the one-time move from a legacy key. The fixture tests share the same standard
 * defaults and can reach the raw bytes beside the store's own load and save, so stored text and
 * parsed list are checked separately. Migration tests run the migration, then look at the store
 * and, in some, the legacy key and the captured log.
 */
#include "GTestQtPrinters.h"

#include "app/shell/FavouritesMigration.h"
#include "app/text/ClipboardFavoritesStore.h"

#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Logger.h"

#include <QSet>

#include <gtest/gtest.h>

using app::ClipboardFavorite;
using app::ClipboardFavoritesStore;

namespace {

platform::UserDefaults& defaults() {
    return platform::UserDefaults::standard();
}

QStringList labels(const QList<ClipboardFavorite>& favorites) {
    QStringList found;
    for (const ClipboardFavorite& favorite : favorites)
        found << favorite.label;
    return found;
}

// Each test starts and ends with neither key set.
class ClipboardFavoritesTest : public testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        defaults().removeObject(common::settings::clipboardFavorites());
        defaults().removeObject(common::settings::legacyFavouriteTemplate());
    }
    static void storeRaw(const QByteArray& json) {
        defaults().set(common::settings::clipboardFavorites(), json);
    }
    // The fallback word is not valid JSON, so a missing key cannot be mistaken for a saved empty
    // list, which reads [].
    static QByteArray stored() {
        return defaults().data(common::settings::clipboardFavorites()).value_or("absent");
    }
};

TEST_F(ClipboardFavoritesTest, TheStoreKeepsTheListAsGivenInItsStoredForm) {
    EXPECT_TRUE(ClipboardFavoritesStore::load().isEmpty());
    ClipboardFavoritesStore::save({});
    EXPECT_EQ(stored(), "[]");
    EXPECT_TRUE(ClipboardFavoritesStore::load().isEmpty());

    // Both entries share an id and a label, and the second has an empty template: the store
    // neither merges duplicates nor drops blanks.
    const QUuid same = QUuid::createUuid();
    const QList<ClipboardFavorite> list{
        {same, QStringLiteral("Cite"), QStringLiteral("{{TITLE}}\n{{URL}}/x")},
        {same, QStringLiteral("Cite"), QStringLiteral("")},
    };
    ClipboardFavoritesStore::save(list);
    const QByteArray text = stored();
    // QUuid prints lower case, so the expected text is raised: ids are stored in upper case
    // without braces.
    EXPECT_TRUE(text.contains(same.toString(QUuid::WithoutBraces).toUpper().toLatin1()))
        << text.toStdString();
    // The slash is stored escaped, so {{URL}}/x appears in the JSON as {{URL}}\/x.
    EXPECT_TRUE(text.contains("}}\\/x")) << text.toStdString();
    const auto loaded = ClipboardFavoritesStore::load();
    ASSERT_EQ(loaded.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded[i].id, list[i].id);
        EXPECT_EQ(loaded[i].label, list[i].label);
        EXPECT_EQ(loaded[i].templateText, list[i].templateText);
    }
}

TEST_F(ClipboardFavoritesTest, OneBadElementSpoilsTheWholeList) {
    const QByteArray good =
        R"({"id":"8C3F2E7A-1B2C-4D5E-8F90-A1B2C3D4E5F6","label":"L","template":"T"})";
    // count is how many favourites load. Key order, extra keys and a lower-case id are accepted. A
    // missing template, a wrong type, a braced or malformed id, or a top level that is not an
    // array gives an empty list; in the third case even the good first element is lost.
    const struct {
        QByteArray json;
        int count;
    } cases[] = {
        {"[" + good + "]", 1},
        {R"([{"template":"T","extra":1,"label":"L","id":"8c3f2e7a-1b2c-4d5e-8f90-a1b2c3d4e5f6"}])",
         1},
        {"[" + good + R"(,{"id":"8C3F2E7A-1B2C-4D5E-8F90-A1B2C3D4E5F6","label":"L"}])", 0},
        {R"([{"id":"not a uuid","label":"L","template":"T"}])", 0},
        {R"([{"id":"{8C3F2E7A-1B2C-4D5E-8F90-A1B2C3D4E5F6}","label":"L","template":"T"}])", 0},
        {R"([{"id":"8C3F2E7A-1B2C-4D5E-8F90-A1B2C3D4E5F6","label":3,"template":"T"}])", 0},
        {R"({"L":"T"})", 0},
        {"not json", 0},
    };
    for (const auto& c : cases) {
        storeRaw(c.json);
        EXPECT_EQ(ClipboardFavoritesStore::load().size(), c.count) << c.json.toStdString();
    }
    // An extra key is not carried into the next save.
    storeRaw(cases[1].json);
    ClipboardFavoritesStore::save(ClipboardFavoritesStore::load());
    EXPECT_FALSE(stored().contains("extra"));
}

TEST(FavouriteLabels, ATakenLabelGetsTheFirstFreeNumber) {
    // Labels are compared without regard to case, but the result keeps the case it was given, and
    // accents count as a difference. Numbers are tried from 1: with A and a (1) taken, a becomes a
    // (2); with A (2) and a taken, 1 is still free, so it becomes a (1).
    const struct {
        QString label;
        QStringList taken;
        QString unique;
    } cases[] = {
        {QStringLiteral("Reading"), {}, QStringLiteral("Reading")},
        {QStringLiteral("Reading"), {QStringLiteral("Other")}, QStringLiteral("Reading")},
        {QStringLiteral("alpha"), {QStringLiteral("Alpha")}, QStringLiteral("alpha (1)")},
        {QStringLiteral("a"),
         {QStringLiteral("A"), QStringLiteral("a (1)")},
         QStringLiteral("a (2)")},
        {QStringLiteral("a"),
         {QStringLiteral("A (2)"), QStringLiteral("a")},
         QStringLiteral("a (1)")},
        {QStringLiteral("é"), {QStringLiteral("e")}, QStringLiteral("é")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::uniqueFavouriteLabel(c.label, c.taken), c.unique) << c.label.toStdString();
}

TEST_F(ClipboardFavoritesTest, TheLegacyKeyIsMigratedOnceOrDropped) {
    const QString& legacy = common::settings::legacyFavouriteTemplate();
    {
        platform::LogCapture log;
        app::migrateClipboardFavourites();
        EXPECT_EQ(log.texts(QStringLiteral("Migration")),
                  QStringList{QStringLiteral(
                      "Clipboard favourites migration: no legacy key found, skipping")});
        EXPECT_EQ(stored(), "absent");
    }
    // Text that is not JSON, an empty object, an array and a value that is not a string are all
    // treated alike: the legacy key is removed, so the next run does not meet it again.
    for (const char* unreadable : {"not json", "{}", "[]", R"({"a":1})"}) {
        storeRaw(R"([])");
        defaults().set(legacy, QString::fromUtf8(unreadable));
        platform::LogCapture log;
        app::migrateClipboardFavourites();
        EXPECT_TRUE(log.contains(QStringLiteral("Clipboard favourites migration: legacy key "
                                                "present but empty or unreadable, removing")))
            << unreadable;
        EXPECT_FALSE(defaults().object(legacy)) << unreadable;
        EXPECT_EQ(stored(), "[]") << unreadable;
    }
}

TEST_F(ClipboardFavoritesTest, MigratedFavouritesJoinTheStoreUnderFreeLabelsSortedByLabel) {
    const QUuid keptID = QUuid::createUuid();
    // b is saved before Alpha, so the sorted result shows that migration orders the whole list,
    // old entries included.
    ClipboardFavoritesStore::save(
        {{keptID, QStringLiteral("b"), QStringLiteral("kept")},
         {QUuid::createUuid(), QStringLiteral("Alpha"), QStringLiteral("old")}});
    // Only alpha clashes, with the stored Alpha, and becomes alpha (1); A and c/d are free. Two
    // kept plus three migrated give the five entries expected below.
    defaults().set(common::settings::legacyFavouriteTemplate(),
                   QStringLiteral(R"({"alpha":"new","A":"first","c/d":"x/y"})"));
    platform::LogCapture log;
    app::migrateClipboardFavourites();

    const auto favorites = ClipboardFavoritesStore::load();
    EXPECT_EQ(labels(favorites), (QStringList{QStringLiteral("A"), QStringLiteral("Alpha"),
                                              QStringLiteral("alpha (1)"), QStringLiteral("b"),
                                              QStringLiteral("c/d")}));
    // Index 2 is alpha (1) and index 3 is b: the migrated text lands under the new label, and the
    // kept entry retains its id.
    EXPECT_EQ(favorites[2].templateText, QStringLiteral("new"));
    EXPECT_EQ(favorites[3].id, keptID);
    QSet<QUuid> ids;
    for (const auto& favorite : favorites)
        ids.insert(favorite.id);
    EXPECT_EQ(ids.size(), 5);
    EXPECT_FALSE(defaults().object(common::settings::legacyFavouriteTemplate()));
    EXPECT_EQ(
        log.texts(QStringLiteral("Migration")),
        (QStringList{
            QStringLiteral("Clipboard favourites migration: migrating 3 favourite(s)"),
            QStringLiteral("Clipboard favourites migration: renamed \"alpha\" → \"alpha (1)\" "
                           "to avoid collision"),
            QStringLiteral("Clipboard favourites migration: complete, 5 favourite(s) in "
                           "new store"),
        }));

    // Done once: the next launch finds nothing to do.
    app::migrateClipboardFavourites();
    // A second pass over the same legacy entries would have added renamed copies; with the key
    // gone the count stays at five.
    EXPECT_EQ(ClipboardFavoritesStore::load().size(), 5);
}

TEST_F(ClipboardFavoritesTest, LegacyLabelsDifferingOnlyInCaseBothSurvive) {
    defaults().set(common::settings::legacyFavouriteTemplate(),
                   QStringLiteral(R"({"Notes":"1","notes":"2"})"));
    app::migrateClipboardFavourites();
    const QStringList found = labels(ClipboardFavoritesStore::load());
    ASSERT_EQ(found.size(), 2);
    // Labels taken during this migration count as well as stored ones, so whichever of the two
    // comes second is renamed. Either result passes, so the test does not rely on the order.
    EXPECT_TRUE(found.contains(QStringLiteral("Notes (1)")) ||
                found.contains(QStringLiteral("notes (1)")))
        << found.join(u',').toStdString();
}

} // namespace

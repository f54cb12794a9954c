/*
 * Checks how saved searches go to the user settings as JSON and come back. Each test gets its own
 * settings file in a temporary folder, so none sees what another stored. The round trip saves
 * typed favourites, loads them again and then looks into the stored bytes, because a matching pair
 * of writer and reader would hide a change of format. The tests of loading plant hand-written JSON
 * instead, and the last test changes a list in memory without touching the settings.
 */
#include "TestEnvironment.h"

#include "app/find/AdvancedFindFavoritesStore.h"
#include "app/find/AdvancedFindField.h"

#include "GTestQtPrinters.h"
#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using advancedfind::Operator;
using app::AdvancedFindFavorite;
using app::AdvancedFindFavoritesStore;
using app::AdvancedFindRuleSnapshot;

// Must be the key the store itself reads and writes: the tests plant and inspect raw bytes under
// it.
const QString key = QStringLiteral("AdvancedFindFavorites");

class AdvancedFindFavoritesTest : public ::testing::Test {
protected:
    AdvancedFindFavoritesTest()
        : defaults(folder.filePath(QStringLiteral("Lumetra.conf"))) {}

    // Goes through a real rule, so the snapshot holds what the store's own conversion makes of the
    // value rather than hand-set members.
    static AdvancedFindRuleSnapshot snapshot(app::AdvancedFindField field, Operator op,
                                             advancedfind::RuleValue value = {}) {
        return AdvancedFindRuleSnapshot::fromRule(
            advancedfind::Rule(app::descriptor(field), op, std::move(value)));
    }

    // Plants the bytes directly instead of calling save, which lets a test load JSON that save
    // would not write.
    QList<AdvancedFindFavorite> storeAndLoad(const QByteArray& data) {
        defaults.set(key, data);
        return AdvancedFindFavoritesStore::load(defaults);
    }

    // The folder must stay declared before the defaults: members are initialised in this order,
    // and the settings path is taken from the folder. In the reverse order of destruction the
    // defaults also go before their folder is deleted.
    QTemporaryDir folder;
    platform::UserDefaults defaults;
};

TEST_F(AdvancedFindFavoritesTest, RoundTripKeepsEveryValueKindInItsKey) {
    // Given in UTC so that the stored number does not depend on the machine's time zone; the 250
    // ms show that fractions of a second survive.
    const QDateTime day(QDate(2026, 3, 29), QTime(23, 59, 30, 250), Qt::UTC);
    const AdvancedFindRuleSnapshot rated =
        snapshot(app::AdvancedFindField::rating, Operator::GreaterThanOrEqual, qint16(4));
    const QList<AdvancedFindFavorite> favorites = {
        {QUuid::createUuid(),
         QStringLiteral("Reading list"),
         1,
         {rated,
          snapshot(app::AdvancedFindField::title, Operator::Contains,
                   QStringLiteral("Müller \"x\"")),
          snapshot(app::AdvancedFindField::dateAdded, Operator::IsInTheLastNDays, qint64(7)),
          snapshot(app::AdvancedFindField::publicationDate, Operator::IsOn, day),
          snapshot(app::AdvancedFindField::hasPDF, Operator::IsTrue, QStringLiteral("dropped"))}},
        {QUuid::createUuid(), QStringLiteral("Empty"), 0, {}},
    };
    AdvancedFindFavoritesStore::save(favorites, defaults);
    EXPECT_EQ(AdvancedFindFavoritesStore::load(defaults), favorites);

    // Dereferenced without a check, so this relies on the save above having stored something under
    // the key.
    const QByteArray stored = *defaults.data(key);
    EXPECT_FALSE(stored.contains('\n')); // compact
    const QJsonArray array = QJsonDocument::fromJson(stored).array();
    const QJsonObject first = array[0].toObject();
    // IDs are written in capitals without braces; the braced form is among the bad elements
    // refused on loading.
    EXPECT_EQ(first[QStringLiteral("id")].toString(),
              favorites[0].id.toString(QUuid::WithoutBraces).toUpper());
    // A rating rule writes its number and no other value key.
    const QJsonObject rating = first[QStringLiteral("rules")].toArray()[0].toObject();
    EXPECT_EQ(rating, (QJsonObject{{QStringLiteral("fieldID"), QStringLiteral("rating")},
                                   {QStringLiteral("fieldIndex"), 15},
                                   {QStringLiteral("operatorRawValue"), 12},
                                   {QStringLiteral("numericValue"), 4}}));
    // Dates are seconds since the first moment of 2001 (UTC), fractions kept.
    const QJsonObject dated = first[QStringLiteral("rules")].toArray()[3].toObject();
    // From the start of 2001 to 29 March 2026 are 9218 days, or 796435200 seconds; 23:59:30.25
    // adds 86370.25.
    EXPECT_DOUBLE_EQ(dated[QStringLiteral("dateValue")].toDouble(), 796521570.25);
    // The rule was made with the text "dropped", but its operator takes no value, so no text may
    // reach the JSON.
    EXPECT_FALSE(first[QStringLiteral("rules")].toArray()[4].toObject().contains(
        QStringLiteral("stringValue")));
}

TEST_F(AdvancedFindFavoritesTest, NullOptionalsReadAsAbsent) {
    const auto loaded = storeAndLoad(
        R"([{"id":"6F1C3E55-2C0B-4D8B-9E3E-0A1B2C3D4E5F","label":"x","compoundTypeRawValue":0,)"
        R"("rules":[{"fieldID":null,"fieldIndex":3,"operatorRawValue":0,"stringValue":null,)"
        R"("numericValue":null,"integerValue":null,"dateValue":null}]}])");
    ASSERT_EQ(loaded.size(), 1);
    // Only the index is set here, so every null in the JSON must load as the default of a fresh
    // snapshot, while the index beside them is kept.
    AdvancedFindRuleSnapshot expected;
    expected.fieldIndex = 3;
    EXPECT_EQ(loaded[0].rules, QList<AdvancedFindRuleSnapshot>{expected});
}

// One bad element empties the whole list; the stored bytes stay for the next save to replace.
TEST_F(AdvancedFindFavoritesTest, AnyBadElementGivesNoFavouritesAndKeepsTheBytes) {
    const QByteArray good =
        R"({"id":"6F1C3E55-2C0B-4D8B-9E3E-0A1B2C3D4E5F","label":"ok","compoundTypeRawValue":1,"rules":[]})";
    // Each element has a single fault, in order: a rating of 40000, above the 16-bit maximum of
    // 32767; an ID that is no UUID; an ID in braces; no compound type; a fractional compound type;
    // a rule without an operator; an operator given as text; a fractional day count; a label that
    // is a number. Keep it to one fault per element, or a check that stops working could hide
    // behind another.
    const QByteArray cases[] = {
        R"({"id":"6F1C3E55-2C0B-4D8B-9E3E-0A1B2C3D4E5F","label":"x","compoundTypeRawValue":0,"rules":[{"operatorRawValue":12,"numericValue":40000}]})",
        R"({"id":"not-a-uuid","label":"x","compoundTypeRawValue":0,"rules":[]})",
        R"({"id":"{6F1C3E55-2C0B-4D8B-9E3E-0A1B2C3D4E5F}","label":"x","compoundTypeRawValue":0,"rules":[]})",
        R"({"id":"6F1C3E55-2C0B-4D8B-9E3E-0A1B2C3D4E5F","label":"x","rules":[]})",
        R"({"id":"6F1C3E55-2C0B-4D8B-9E3E-0A1B2C3D4E5F","label":"x","compoundTypeRawValue":0.5,"rules":[]})",
        R"({"id":"6F1C3E55-2C0B-4D8B-9E3E-0A1B2C3D4E5F","label":"x","compoundTypeRawValue":0,"rules":[{"fieldIndex":1}]})",
        R"({"id":"6F1C3E55-2C0B-4D8B-9E3E-0A1B2C3D4E5F","label":"x","compoundTypeRawValue":0,"rules":[{"operatorRawValue":"0"}]})",
        R"({"id":"6F1C3E55-2C0B-4D8B-9E3E-0A1B2C3D4E5F","label":"x","compoundTypeRawValue":0,"rules":[{"operatorRawValue":17,"integerValue":7.5}]})",
        R"({"id":"6F1C3E55-2C0B-4D8B-9E3E-0A1B2C3D4E5F","label":7,"compoundTypeRawValue":0,"rules":[]})",
    };
    // The good element must load alone, otherwise the empty lists below would prove nothing about
    // the bad ones.
    ASSERT_EQ(storeAndLoad('[' + good + ']').size(), 1);
    for (const QByteArray& bad : cases) {
        const QByteArray data = '[' + good + ',' + bad + ']';
        EXPECT_TRUE(storeAndLoad(data).isEmpty()) << bad.constData();
        // Loading must not write: a failed read leaves the bytes exactly as planted.
        EXPECT_EQ(defaults.data(key), data);
    }
    EXPECT_TRUE(storeAndLoad("not json").isEmpty());
}

TEST_F(AdvancedFindFavoritesTest, SavingUnderALabelReplacesByCaseOrInsertsInLabelOrder) {
    QList<AdvancedFindFavorite> favorites;
    // The favourite has a null ID, so the test learns the ID in the list from what insertOrReplace
    // returns.
    const auto made = [](const char* label, qint64 compound = 0) {
        return AdvancedFindFavorite{{}, QString::fromUtf8(label), compound, {}};
    };
    AdvancedFindFavoritesStore::insertOrReplace(favorites, made("beta"));
    AdvancedFindFavoritesStore::insertOrReplace(favorites, made("Alpha"));
    const QUuid reading =
        AdvancedFindFavoritesStore::insertOrReplace(favorites, made("Reading list"));
    AdvancedFindFavoritesStore::insertOrReplace(favorites, made("gamma"));
    AdvancedFindFavoritesStore::insertOrReplace(favorites, made("Café"));
    // Accents count although case does not: "Cafe" becomes a sixth entry, sorted before "Café",
    // instead of replacing it.
    AdvancedFindFavoritesStore::insertOrReplace(favorites, made("Cafe"));
    // Same label but for case: same favourite, same ID, the new spelling and rules, same place.
    EXPECT_EQ(AdvancedFindFavoritesStore::insertOrReplace(favorites, made("reading LIST", 1)),
              reading);
    QStringList labels;
    for (const AdvancedFindFavorite& favorite : favorites)
        labels << favorite.label;
    EXPECT_EQ(labels, (QStringList{"Alpha", "beta", "Cafe", "Café", "gamma", "reading LIST"}));
    EXPECT_EQ(favorites.last().id, reading);
    EXPECT_EQ(favorites.last().compoundTypeRawValue, 1);

    // An unknown ID removes nothing and reports false; the known one then takes the list from six
    // entries to five.
    EXPECT_FALSE(AdvancedFindFavoritesStore::remove(favorites, QUuid::createUuid()));
    EXPECT_TRUE(AdvancedFindFavoritesStore::remove(favorites, reading));
    EXPECT_EQ(favorites.size(), 5);
}

} // namespace

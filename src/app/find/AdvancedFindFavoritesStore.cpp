/*
 * Turns the list of saved rule sets into JSON bytes and back, and edits such a list in memory.
 * Loading decodes the settings value all or nothing. insertOrReplace and remove change only the
 * caller's list, so a change lasts only once save writes that list back. What encoded writes has
 * to stay within what favoriteFrom and uuidFrom accept.
 */
#include "app/find/AdvancedFindFavoritesStore.h"

#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// These names are the stored format: after renaming one, favourites saved under the old name are
// refused and load gives an empty list.
const QString idKey = QStringLiteral("id");
const QString labelKey = QStringLiteral("label");
const QString compoundKey = QStringLiteral("compoundTypeRawValue");
const QString rulesKey = QStringLiteral("rules");

// Case ignored, accents kept: "Reading list" and "reading LIST" are one label, "Café" and
// "Cafe" two.
QCollator labelCollator() {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

std::optional<QUuid> uuidFrom(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    const QString text = value.toString();
    const QUuid uuid = QUuid::fromString(text);
    // fromString answers text it cannot read with the null UUID, so a null result counts only if
    // the text spells that UUID out. The length of 36 turns away the braced form, which has 38
    // characters.
    if (text.size() != 36 || (uuid.isNull() && text != QUuid().toString(QUuid::WithoutBraces)))
        return std::nullopt;
    return uuid;
}

std::optional<AdvancedFindFavorite> favoriteFrom(const QJsonValue& element) {
    if (!element.isObject()) return std::nullopt;
    const QJsonObject object = element.toObject();
    const std::optional<QUuid> id = uuidFrom(object.value(idKey));
    const QJsonValue label = object.value(labelKey);
    const QJsonValue compound = object.value(compoundKey);
    const QJsonValue rules = object.value(rulesKey);
    if (!id || !label.isString() || !compound.isDouble() || !rules.isArray()) return std::nullopt;
    const double raw = compound.toDouble();
    // JSON numbers arrive as doubles: 1.5 is refused, and so is anything beyond 2^53 either way,
    // which keeps the cast to qint64 exact.
    if (std::trunc(raw) != raw || std::abs(raw) > 9007199254740992.0) return std::nullopt;
    AdvancedFindFavorite favorite{*id, label.toString(), qint64(raw), {}};
    for (const QJsonValue& rule : rules.toArray()) {
        const auto snapshot = AdvancedFindRuleSnapshot::fromJson(rule);
        // One unreadable rule fails the favourite and, through decoded, the whole list, so no rule
        // set comes back with a rule missing.
        if (!snapshot) return std::nullopt;
        favorite.rules << *snapshot;
    }
    return favorite;
}

} // namespace

QList<AdvancedFindFavorite> AdvancedFindFavoritesStore::load(platform::UserDefaults& defaults) {
    const auto data = defaults.data(common::settings::advancedFindFavorites());
    if (!data) return {};
    return decoded(*data).value_or(QList<AdvancedFindFavorite>());
}

void AdvancedFindFavoritesStore::save(const QList<AdvancedFindFavorite>& favorites,
                                      platform::UserDefaults& defaults) {
    defaults.set(common::settings::advancedFindFavorites(), encoded(favorites));
}

QByteArray AdvancedFindFavoritesStore::encoded(const QList<AdvancedFindFavorite>& favorites) {
    QJsonArray array;
    for (const AdvancedFindFavorite& favorite : favorites) {
        QJsonArray rules;
        for (const AdvancedFindRuleSnapshot& rule : favorite.rules)
            rules.append(rule.toJson());
        // The ID goes out without braces, in the 36 characters uuidFrom insists on.
        array.append(QJsonObject{
            {idKey, favorite.id.toString(QUuid::WithoutBraces).toUpper()},
            {labelKey, favorite.label},
            {compoundKey, double(favorite.compoundTypeRawValue)},
            {rulesKey, rules},
        });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<AdvancedFindFavorite>>
AdvancedFindFavoritesStore::decoded(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<AdvancedFindFavorite> favorites;
    for (const QJsonValue& element : document.array()) {
        const auto favorite = favoriteFrom(element);
        if (!favorite) return std::nullopt;
        favorites << *favorite;
    }
    return favorites;
}

QUuid AdvancedFindFavoritesStore::insertOrReplace(QList<AdvancedFindFavorite>& favorites,
                                                  AdvancedFindFavorite made) {
    // One collator serves both the match and the sort, so labels that match also sort as equal.
    const QCollator collator = labelCollator();
    for (AdvancedFindFavorite& favorite : favorites) {
        if (collator.compare(favorite.label, made.label) == 0) {
            // Whatever ID made came with is dropped, here and below. No sort is needed after a
            // replacement, since the new label ranks the same as the old one.
            made.id = favorite.id;
            favorite = std::move(made);
            return favorite.id;
        }
    }
    made.id = QUuid::createUuid();
    // Copied out first: made is moved from next, and the sort may then put the favourite anywhere.
    const QUuid id = made.id;
    favorites << std::move(made);
    std::stable_sort(favorites.begin(), favorites.end(),
                     [&collator](const AdvancedFindFavorite& a, const AdvancedFindFavorite& b) {
                         return collator.compare(a.label, b.label) < 0;
                     });
    return id;
}

bool AdvancedFindFavoritesStore::remove(QList<AdvancedFindFavorite>& favorites, const QUuid& id) {
    for (qsizetype i = 0; i < favorites.size(); ++i) {
        if (favorites[i].id == id) {
            favorites.removeAt(i);
            return true;
        }
    }
    return false;
}

} // namespace app

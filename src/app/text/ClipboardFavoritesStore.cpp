/*
 * Keeps the favourites in the user settings as JSON bytes. Saving passes the whole list through
 * encoded, and loading passes the stored bytes through decoded, which is stricter than a plain
 * parse and refuses the list at the first bad element. The three keys below are shared by both
 * directions, so changing one makes lists already stored unreadable.
 */
#include "app/text/ClipboardFavoritesStore.h"

#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace app {

namespace {

const QString idKey = QStringLiteral("id");
const QString labelKey = QStringLiteral("label");
const QString templateKey = QStringLiteral("template");

} // namespace

QList<ClipboardFavorite> ClipboardFavoritesStore::load() {
    const auto data =
        platform::UserDefaults::standard().data(common::settings::clipboardFavorites());
    if (!data) return {};
    // Missing and unreadable data look the same to the caller, so a save after either replaces
    // what was stored.
    return decoded(*data).value_or(QList<ClipboardFavorite>());
}

void ClipboardFavoritesStore::save(const QList<ClipboardFavorite>& favorites) {
    platform::UserDefaults::standard().set(common::settings::clipboardFavorites(),
                                           encoded(favorites));
}

QByteArray ClipboardFavoritesStore::encoded(const QList<ClipboardFavorite>& favorites) {
    QJsonArray array;
    for (const ClipboardFavorite& favorite : favorites)
        array.append(QJsonObject{
            {idKey, favorite.id.toString(QUuid::WithoutBraces).toUpper()},
            {labelKey, favorite.label},
            {templateKey, favorite.templateText},
        });
    // Slashes are written escaped, as the stored lists of earlier versions have them. Outside
    // strings compact JSON holds no "/", so every one of them is inside a string.
    return QJsonDocument(array).toJson(QJsonDocument::Compact).replace("/", "\\/");
}

std::optional<QList<ClipboardFavorite>> ClipboardFavoritesStore::decoded(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<ClipboardFavorite> favorites;
    for (const QJsonValue& element : document.array()) {
        // toObject answers an empty object for anything else, so the lookups below yield undefined
        // values until the isObject test refuses the element.
        const QJsonObject object = element.toObject();
        const QJsonValue id = object.value(idKey);
        const QJsonValue label = object.value(labelKey);
        const QJsonValue text = object.value(templateKey);
        if (!element.isObject() || !id.isString() || !label.isString() || !text.isString())
            return std::nullopt;
        // The 36-character form only; braces or other spellings are no UUID here.
        const QString idText = id.toString();
        const QUuid uuid = QUuid::fromString(idText);
        // fromString answers the null UUID for text it cannot read, but also for the all-zero UUID
        // written out. Null is therefore refused unless the text is exactly that zero form.
        if (idText.size() != 36 ||
            (uuid.isNull() && idText != QUuid().toString(QUuid::WithoutBraces)))
            return std::nullopt;
        favorites.append({uuid, label.toString(), text.toString()});
    }
    return favorites;
}

} // namespace app

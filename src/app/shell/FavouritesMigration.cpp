#include "app/shell/FavouritesMigration.h"

#include "app/model/Loggers.h"
#include "app/text/ClipboardFavoritesStore.h"

#include "common/SettingsKeys.h"
#include "platform/defaults/UserDefaults.h"

#include <QCollator>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace app {

namespace {

QCollator labelCollator() {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

QString uniqueFavouriteLabel(const QString& label, const QStringList& taken) {
    const QCollator collator = labelCollator();
    const auto isTaken = [&](const QString& candidate) {
        return std::any_of(taken.begin(), taken.end(), [&](const QString& other) {
            return collator.compare(candidate, other) == 0;
        });
    };
    if (!isTaken(label)) return label;
    for (qsizetype n = 1;; ++n) {
        const QString candidate = label + QStringLiteral(" (") + QString::number(n) + u')';
        if (!isTaken(candidate)) return candidate;
    }
}

void migrateClipboardFavourites() {
    const auto& log = log::migration();
    auto& defaults = platform::UserDefaults::standard();
    const QString& legacyKey = common::settings::legacyFavouriteTemplate();

    const std::optional<QString> legacy = defaults.string(legacyKey);
    if (!legacy) {
        log.log(QStringLiteral("Clipboard favourites migration: no legacy key found, skipping"));
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(legacy->toUtf8());
    const QJsonObject entries = document.object();
    const bool allTexts = std::all_of(entries.begin(), entries.end(),
                                      [](const QJsonValue& value) { return value.isString(); });
    if (!document.isObject() || entries.isEmpty() || !allTexts) {
        log.log(QStringLiteral("Clipboard favourites migration: legacy key present but empty or "
                               "unreadable, removing"));
        defaults.removeObject(legacyKey);
        return;
    }
    log.logPublic(QStringLiteral("Clipboard favourites migration: migrating %1 favourite(s)")
                      .arg(entries.size()));

    QList<ClipboardFavorite> favorites = ClipboardFavoritesStore::load();
    QStringList taken;
    for (const ClipboardFavorite& favorite : favorites)
        taken << favorite.label;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        const QString label = uniqueFavouriteLabel(entry.key(), taken);
        if (label != entry.key())
            log.logPublic(QStringLiteral("Clipboard favourites migration: renamed '%1' → '%2' to "
                                         "avoid collision")
                              .arg(entry.key(), label));
        favorites.append({QUuid::createUuid(), label, entry.value().toString()});
        taken << label;
    }
    const QCollator collator = labelCollator();
    std::stable_sort(favorites.begin(), favorites.end(),
                     [&](const ClipboardFavorite& a, const ClipboardFavorite& b) {
                         return collator.compare(a.label, b.label) < 0;
                     });
    ClipboardFavoritesStore::save(favorites);
    log.logPublic(
        QStringLiteral("Clipboard favourites migration: complete, %1 favourite(s) in new store")
            .arg(favorites.size()));
    defaults.removeObject(legacyKey);
}

} // namespace app

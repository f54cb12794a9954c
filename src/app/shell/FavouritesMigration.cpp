/*
 * Moves favourite templates out of one JSON string in the user defaults into the clipboard
 * favourites store. The legacy key decides whether anything happens, and both ways past that first
 * check end by removing it, so a later call returns early. The search for free labels and the
 * final sort use the same kind of collator, so two labels that clash in one also compare equal in
 * the other.
 */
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

// Each candidate is built from the original label, not from the previous candidate: with "Mail"
// and "mail (1)" taken, "Mail" becomes "Mail (2)". The list is finite, so the loop ends.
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
        log.log("Clipboard favourites migration: no legacy key found, skipping");
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(legacy->toUtf8());
    // object() is empty when the text does not parse or holds an array, and all_of is true for an
    // empty range, so emptiness needs its own test. One value that is not a string rejects the
    // whole object.
    const QJsonObject entries = document.object();
    const bool allTexts = std::all_of(entries.begin(), entries.end(),
                                      [](const QJsonValue& value) { return value.isString(); });
    if (!document.isObject() || entries.isEmpty() || !allTexts) {
        log.log("Clipboard favourites migration: legacy key present but empty or "
                "unreadable, removing");
        defaults.removeObject(legacyKey);
        return;
    }
    log.log(platform::LogMessage("Clipboard favourites migration: migrating ") + entries.size() +
            " favourite(s)");

    QList<ClipboardFavorite> favorites = ClipboardFavoritesStore::load();
    QStringList taken;
    for (const ClipboardFavorite& favorite : favorites)
        taken << favorite.label;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        const QString label = uniqueFavouriteLabel(entry.key(), taken);
        if (label != entry.key())
            log.log("Clipboard favourites migration: renamed " +
                    platform::quotedForLog(entry.key(), platform::logQuoteLength) + " → " +
                    platform::quotedForLog(label, platform::logQuoteLength) +
                    " to avoid collision");
        favorites.append({QUuid::createUuid(), label, entry.value().toString()});
        // A label given here counts as taken for the entries after it: the keys "Dear" and "dear"
        // can both be in the object, and the second then becomes "dear (1)".
        taken << label;
    }
    const QCollator collator = labelCollator();
    std::stable_sort(favorites.begin(), favorites.end(),
                     [&](const ClipboardFavorite& a, const ClipboardFavorite& b) {
                         return collator.compare(a.label, b.label) < 0;
                     });
    ClipboardFavoritesStore::save(favorites);
    log.log(platform::LogMessage("Clipboard favourites migration: complete, ") + favorites.size() +
            " favourite(s) in new store");
    // The key goes only after the save, so a run that ends before this line still has the legacy
    // templates.
    defaults.removeObject(legacyKey);
}

} // namespace app

#pragma once

#include "app/find/AdvancedFindFavorite.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace platform {
class UserDefaults;
}

namespace app {

// The saved rule sets: one compact JSON array under "AdvancedFindFavorites" in the user
// settings, read and written whole. Only this store reads it.
class AdvancedFindFavoritesStore {
public:
    AdvancedFindFavoritesStore() = delete;

    // In stored order; empty when nothing is stored or anything in it fails to decode. The
    // stored bytes stay until the next save replaces them.
    static QList<AdvancedFindFavorite> load(platform::UserDefaults& defaults);
    static void save(const QList<AdvancedFindFavorite>& favorites,
                     platform::UserDefaults& defaults);

    static QByteArray encoded(const QList<AdvancedFindFavorite>& favorites);
    static std::optional<QList<AdvancedFindFavorite>> decoded(const QByteArray& data);

    // Saving under a label: the first favourite whose label equals it, ignoring case but not
    // accents, is replaced in place (its ID kept, the new label's spelling taken); otherwise
    // the new one gets a fresh ID and the list is sorted by label, stably. Returns the ID.
    static QUuid insertOrReplace(QList<AdvancedFindFavorite>& favorites, AdvancedFindFavorite made);
    // Removes the first favourite with the ID; false when none has it.
    static bool remove(QList<AdvancedFindFavorite>& favorites, const QUuid& id);
};

} // namespace app

#pragma once

#include "app/text/ClipboardFavorite.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace app {

// The saved clipboard templates: one JSON array under "ClipboardFavorites" in the user settings,
// read and written whole, in the caller's order, with no cache between calls. Each element is
// {"id": upper-case UUID, "label": text, "template": text}; other keys are ignored on reading.
class ClipboardFavoritesStore {
public:
    ClipboardFavoritesStore() = delete;

    // Empty when nothing is stored or the stored value is not an array of valid favourites (one
    // bad element spoils the whole list).
    static QList<ClipboardFavorite> load();
    // Replaces the stored list; an empty list is stored as "[]".
    static void save(const QList<ClipboardFavorite>& favorites);

    // The stored form, and back; nothing when the data is not a list of valid favourites.
    static QByteArray encoded(const QList<ClipboardFavorite>& favorites);
    static std::optional<QList<ClipboardFavorite>> decoded(const QByteArray& data);
};

} // namespace app

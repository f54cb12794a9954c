#pragma once

#include <QString>
#include <QStringList>

// Moving the favourite templates of older versions (one JSON object from label to template under
// "Favourite_Template") into the clipboard favourites store, once, at launch.
namespace app {

// Three outcomes, each logged on the "Migration" log: no legacy key (nothing happens); an
// unreadable or empty one (removed, the store untouched); a readable one (its entries join the
// stored favourites under fresh ids and free labels, the whole list sorted by label, and the key
// removed).
void migrateClipboardFavourites();

// The label, or when one of the taken labels equals it (ignoring case, in the user's locale) the
// first of "label (1)", "label (2)", … that none equals.
QString uniqueFavouriteLabel(const QString& label, const QStringList& taken);

} // namespace app

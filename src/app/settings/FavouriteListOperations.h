#pragma once

#include "app/text/ClipboardFavorite.h"

#include <QList>

#include <optional>

// What the favourites menu does to its list, without widgets. Each change answers the new list,
// or nothing when the list stays as it was and nothing is to be saved. Labels compare in the
// current locale, ignoring letter case; names typed by the user are trimmed of white space and
// line breaks at both ends.
namespace app::favourites {

// The first favourite with that id gets the current template, keeping its place; nothing when
// no favourite has that id.
std::optional<QList<ClipboardFavorite>> updated(const QList<ClipboardFavorite>& list,
                                                const ClipboardFavorite& favourite,
                                                const QString& templateText);
// Every favourite with that id goes; the answer is saved even when none did.
QList<ClipboardFavorite> removed(const QList<ClipboardFavorite>& list, const QUuid& id);
// The template saved under the name: a favourite already labelled so (letter case aside) is
// overwritten in place, taking the typed case; otherwise a new one joins and the list is
// sorted. Nothing when the trimmed name is empty.
std::optional<QList<ClipboardFavorite>>
savedByName(const QList<ClipboardFavorite>& list, const QString& name, const QString& templateText);
// The favourite with that id takes the trimmed label and the list is sorted; nothing when
// there is no id, no such favourite or no label.
std::optional<QList<ClipboardFavorite>>
renamed(const QList<ClipboardFavorite>& list, const std::optional<QUuid>& id, const QString& label);
// Whether another favourite than the one being renamed has the label, compared as typed.
bool renameLabelIsTaken(const QList<ClipboardFavorite>& list, const std::optional<QUuid>& id,
                        const QString& label);
// Stable: favourites whose labels compare equal keep their order.
QList<ClipboardFavorite> sortedByLabel(QList<ClipboardFavorite> list);

// The alerts' buttons: a name needs three characters as the user sees them.
bool canSave(const QString& name);
bool canRename(const QList<ClipboardFavorite>& list, const std::optional<QUuid>& id,
               const QString& label);

} // namespace app::favourites

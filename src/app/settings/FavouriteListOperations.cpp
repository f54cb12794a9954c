/*
 * Works out the favourites list that follows from updating, removing, saving or renaming an entry,
 * and judges whether a typed name is acceptable. The functions keep no state: each takes the list,
 * changes a copy and hands it back, leaving it to the caller to show and save it. Entries are
 * found by id, or by label through one shared collator, so that sorting, overwriting and the check
 * for taken names agree on which labels are equal.
 */
#include "app/settings/FavouriteListOperations.h"

#include "basekit/StringHelpers.h"

#include <QCollator>

#include <algorithm>

namespace app::favourites {

namespace {

// The current locale's order, letter case ignored.
QCollator labelCollator() {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Position of the first entry with the id, or -1.
qsizetype indexOf(const QList<ClipboardFavorite>& list, const QUuid& id) {
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const ClipboardFavorite& each) { return each.id == id; });
    return found == list.end() ? -1 : found - list.begin();
}

} // namespace

std::optional<QList<ClipboardFavorite>> updated(const QList<ClipboardFavorite>& list,
                                                const ClipboardFavorite& favourite,
                                                const QString& templateText) {
    const qsizetype at = indexOf(list, favourite.id);
    if (at < 0) return std::nullopt;
    QList<ClipboardFavorite> changed = list;
    // Id and label come from the favourite passed in; only the place comes from the list.
    changed[at] = {favourite.id, favourite.label, templateText};
    return changed;
}

QList<ClipboardFavorite> removed(const QList<ClipboardFavorite>& list, const QUuid& id) {
    QList<ClipboardFavorite> kept = list;
    kept.removeIf([&](const ClipboardFavorite& each) { return each.id == id; });
    return kept;
}

std::optional<QList<ClipboardFavorite>> savedByName(const QList<ClipboardFavorite>& list,
                                                    const QString& name,
                                                    const QString& templateText) {
    const QString label = name.trimmed();
    if (label.isEmpty()) return std::nullopt;
    QList<ClipboardFavorite> changed = list;
    const QCollator collator = labelCollator();
    for (ClipboardFavorite& each : changed) {
        // The first equal label wins and keeps its id. Saving "apa" over "APA" changes the label
        // to "apa"; both compare equal, so the order still holds and no sort is needed.
        if (collator.compare(each.label, label) == 0) {
            each = {each.id, label, templateText};
            return changed;
        }
    }
    changed.append({QUuid::createUuid(), label, templateText});
    return sortedByLabel(std::move(changed));
}

std::optional<QList<ClipboardFavorite>> renamed(const QList<ClipboardFavorite>& list,
                                                const std::optional<QUuid>& id,
                                                const QString& label) {
    const QString trimmed = label.trimmed();
    // A missing id and an unknown one both end as -1, so one test refuses them.
    const qsizetype at = id ? indexOf(list, *id) : -1;
    if (at < 0 || trimmed.isEmpty()) return std::nullopt;
    QList<ClipboardFavorite> changed = list;
    changed[at].label = trimmed;
    return sortedByLabel(std::move(changed));
}

bool renameLabelIsTaken(const QList<ClipboardFavorite>& list, const std::optional<QUuid>& id,
                        const QString& label) {
    if (!id) return false;
    const QCollator collator = labelCollator();
    return std::any_of(list.begin(), list.end(), [&](const ClipboardFavorite& each) {
        // The entry being renamed is passed over, so changing only its letter case, "apa" to
        // "APA", is allowed.
        return each.id != *id && collator.compare(each.label, label) == 0;
    });
}

QList<ClipboardFavorite> sortedByLabel(QList<ClipboardFavorite> list) {
    const QCollator collator = labelCollator();
    // The comparison must be strictly less: answering true for equal labels would break the
    // ordering std::stable_sort requires.
    std::stable_sort(list.begin(), list.end(),
                     [&](const ClipboardFavorite& a, const ClipboardFavorite& b) {
                         return collator.compare(a.label, b.label) < 0;
                     });
    return list;
}

bool canSave(const QString& name) {
    // Counts characters as seen rather than UTF-16 units, so a letter with a separate combining
    // accent counts once.
    return basekit::characterCount(name) >= 3;
}

bool canRename(const QList<ClipboardFavorite>& list, const std::optional<QUuid>& id,
               const QString& label) {
    return canSave(label) && !renameLabelIsTaken(list, id, label);
}

} // namespace app::favourites

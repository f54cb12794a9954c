#pragma once

#include "deskkit/ModifierKeys.h"

#include <QKeySequence>
#include <QString>

#include <functional>

class QAction;
class QMenu;

namespace hostkit {

// Appends the alternate of the item before it; its shortcut is the modifier with the given key.
// Add the plain item first and its alternate right after it.
// - Command (Ctrl): while Ctrl is held in the open menu the alternates take their items' places;
//   the items come back when Ctrl is let go or the menu closes, so their shortcuts keep working.
// - Option (Alt): on Linux Alt opens the menus (Alt+F) and window managers take Alt+click, so a
//   swap on Alt would hide the items of a menu opened from the keyboard. Such an alternate is an
//   item of its own, always shown right after its item.
QAction* addAlternateItem(QMenu& menu, const QString& title, std::function<void()> action,
                          const QKeySequence& keyEquivalent,
                          deskkit::ModifierKey modifier = deskkit::ModifierKey::Option);

} // namespace hostkit

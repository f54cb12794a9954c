#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>

class QAction;
class QMenu;

namespace hostkit {

// Appends an item that takes the place of the item before it while Alt is held; its shortcut
// is Alt with the given key. Add the plain item first and its alternate right after it.
QAction* addAlternateItem(QMenu& menu, const QString& title, std::function<void()> action,
                          const QKeySequence& keyEquivalent);

} // namespace hostkit

#pragma once

#include <functional>

class QMenu;

namespace deskkit {

// Runs `update` just before the menu opens and just before a key that is the shortcut of one of
// its items is matched, in any window. A menu whose items are enabled or checked as it opens so
// answers its keys as it would show them at that moment, whether it was opened before or not
// (opened once, its items keep the state of that opening until the next). Only the keys of the
// items the menu holds at the time count: a menu rebuilt as it opens knows them once built.
void keepMenuCurrent(QMenu& menu, std::function<void()> update);

} // namespace deskkit

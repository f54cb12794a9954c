#pragma once

#include <QInputEvent>

#include <functional>

namespace deskkit {

// The modifier keys the application tests, with the one mapping the whole program uses:
// Command is Ctrl, Option is Alt, Control is Meta.
enum class ModifierKey { Shift, Control, Option, Command };

Qt::KeyboardModifier qtModifier(ModifierKey key);

// Where the keys held at this moment are read; tests swap it to hold a key.
using ModifierSource = std::function<Qt::KeyboardModifiers()>;
void setModifierSource(ModifierSource source);
// Back to the keyboard's real state.
void resetModifierSource();
Qt::KeyboardModifiers currentModifiers();

// The keys held now. A key counts as held when its flag is set, whatever other flags are.
bool shiftKeyIsDown();
bool controlKeyIsDown();
bool optionKeyIsDown();
bool commandKeyIsDown();

// The keys one event carried.
bool shiftKeyIsDown(const QInputEvent& event);
bool controlKeyIsDown(const QInputEvent& event);
bool optionKeyIsDown(const QInputEvent& event);
bool commandKeyIsDown(const QInputEvent& event);

} // namespace deskkit

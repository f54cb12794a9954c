#include "deskkit/ModifierKeys.h"

#include <QGuiApplication>

namespace deskkit {

namespace {

ModifierSource& source() {
    static ModifierSource current;
    return current;
}

bool holds(Qt::KeyboardModifiers flags, ModifierKey key) {
    return flags.testFlag(qtModifier(key));
}

} // namespace

Qt::KeyboardModifier qtModifier(ModifierKey key) {
    switch (key) {
    case ModifierKey::Shift:
        return Qt::ShiftModifier;
    case ModifierKey::Control:
        return Qt::MetaModifier;
    case ModifierKey::Option:
        return Qt::AltModifier;
    case ModifierKey::Command:
        return Qt::ControlModifier;
    }
    return Qt::NoModifier;
}

void setModifierSource(ModifierSource newSource) {
    source() = std::move(newSource);
}

void resetModifierSource() {
    source() = nullptr;
}

Qt::KeyboardModifiers currentModifiers() {
    if (source()) return source()();
    return QGuiApplication::queryKeyboardModifiers();
}

bool shiftKeyIsDown() {
    return holds(currentModifiers(), ModifierKey::Shift);
}
bool controlKeyIsDown() {
    return holds(currentModifiers(), ModifierKey::Control);
}
bool optionKeyIsDown() {
    return holds(currentModifiers(), ModifierKey::Option);
}
bool commandKeyIsDown() {
    return holds(currentModifiers(), ModifierKey::Command);
}

bool shiftKeyIsDown(const QInputEvent& event) {
    return holds(event.modifiers(), ModifierKey::Shift);
}
bool controlKeyIsDown(const QInputEvent& event) {
    return holds(event.modifiers(), ModifierKey::Control);
}
bool optionKeyIsDown(const QInputEvent& event) {
    return holds(event.modifiers(), ModifierKey::Option);
}
bool commandKeyIsDown(const QInputEvent& event) {
    return holds(event.modifiers(), ModifierKey::Command);
}

} // namespace deskkit

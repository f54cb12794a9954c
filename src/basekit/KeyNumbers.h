#pragma once

#include <QtGlobal>

#include <optional>

class QKeyEvent;

namespace basekit {

// Names for the layout-independent key codes of an ANSI keyboard: fixed numbers for a key's
// place on the keyboard, whatever the layout. keyNumbers() maps Qt's key events onto them.
enum class KeyNumbers : quint16 {
    r = 15,
    alpha1 = 18,
    alpha2 = 19,
    alpha3 = 20,
    alpha4 = 21,
    return_ = 36,
    tab = 48,
    space = 49,
    leftShift = 56,
    leftOption = 58,
    leftControl = 59,
    rightShift = 60,
    rightOption = 61,
    rightControl = 62,
    enter = 76,
    numeric1 = 83,
    numeric2 = 84,
    numeric3 = 85,
    numeric4 = 86,
    leftArrow = 123,
    rightArrow = 124,
    downArrow = 125,
    upArrow = 126,
};

inline quint16 rawValue(KeyNumbers key) {
    return static_cast<quint16>(key);
}
std::optional<KeyNumbers> keyNumbers(quint16 rawValue);
// The key of a Qt key event: digits 1 to 4 of the main block and of the keypad, Return, Enter,
// Tab, Space, R, the arrows, and Shift, Control and Alt (Option) told left from right.
std::optional<KeyNumbers> keyNumbers(const QKeyEvent& event);

} // namespace basekit

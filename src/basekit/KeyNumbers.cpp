#include "basekit/KeyNumbers.h"

#include <QKeyEvent>

namespace basekit {

std::optional<KeyNumbers> keyNumbers(quint16 rawValue) {
    switch (rawValue) {
    case 15:
    case 18:
    case 19:
    case 20:
    case 21:
    case 36:
    case 48:
    case 49:
    case 56:
    case 58:
    case 59:
    case 60:
    case 61:
    case 62:
    case 76:
    case 83:
    case 84:
    case 85:
    case 86:
    case 123:
    case 124:
    case 125:
    case 126:
        return static_cast<KeyNumbers>(rawValue);
    default:
        return std::nullopt;
    }
}

std::optional<KeyNumbers> keyNumbers(const QKeyEvent& event) {
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    switch (event.key()) {
    case Qt::Key_1:
        return keypad ? KeyNumbers::numeric1 : KeyNumbers::alpha1;
    case Qt::Key_2:
        return keypad ? KeyNumbers::numeric2 : KeyNumbers::alpha2;
    case Qt::Key_3:
        return keypad ? KeyNumbers::numeric3 : KeyNumbers::alpha3;
    case Qt::Key_4:
        return keypad ? KeyNumbers::numeric4 : KeyNumbers::alpha4;
    case Qt::Key_R:
        return KeyNumbers::r;
    case Qt::Key_Return:
        return KeyNumbers::return_;
    case Qt::Key_Enter:
        return KeyNumbers::enter;
    case Qt::Key_Tab:
        return KeyNumbers::tab;
    case Qt::Key_Space:
        return KeyNumbers::space;
    case Qt::Key_Left:
        return KeyNumbers::leftArrow;
    case Qt::Key_Right:
        return KeyNumbers::rightArrow;
    case Qt::Key_Down:
        return KeyNumbers::downArrow;
    case Qt::Key_Up:
        return KeyNumbers::upArrow;
    // Qt names a modifier key without its side; the X11 key code tells the right one apart.
    case Qt::Key_Shift:
        return event.nativeScanCode() == 62 ? KeyNumbers::rightShift : KeyNumbers::leftShift;
    case Qt::Key_Control:
        return event.nativeScanCode() == 105 ? KeyNumbers::rightControl : KeyNumbers::leftControl;
    case Qt::Key_Alt:
        return event.nativeScanCode() == 108 ? KeyNumbers::rightOption : KeyNumbers::leftOption;
    case Qt::Key_AltGr:
        return KeyNumbers::rightOption;
    default:
        break;
    }
    // With Shift (or another layout) the digit keys give other symbols: Ctrl+Shift+2 arrives as
    // Key_At. The X11 key code still names the key's place.
    switch (event.nativeScanCode()) {
    case 10:
        return KeyNumbers::alpha1;
    case 11:
        return KeyNumbers::alpha2;
    case 12:
        return KeyNumbers::alpha3;
    case 87:
        return KeyNumbers::numeric1;
    case 88:
        return KeyNumbers::numeric2;
    case 89:
        return KeyNumbers::numeric3;
    default:
        return std::nullopt;
    }
}

} // namespace basekit

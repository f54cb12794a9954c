#pragma once

#include <QByteArray>
#include <QObject>

namespace deskkit {

// Sends a command by name, with no target, to the first object that handles it: the focus
// widget and the widgets that hold it, then the active window, then the application delegate.
// An object handles a command when it has a slot of that name taking no argument.
class ResponderChain {
public:
    // The last stop of every command; cleared when that object goes.
    static void setApplicationDelegate(QObject* delegate);
    // True when some object ran the command; nobody handling it is not an error.
    static bool sendAction(const QByteArray& name);
};

} // namespace deskkit

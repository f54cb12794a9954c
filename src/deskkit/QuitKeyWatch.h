#pragma once

#include <QtGui/qwindowdefs.h>

#include <functional>
#include <thread>

namespace deskkit {

// Hears the quit key (Ctrl+Q, the Quit command's) pressed in one window of the X display, on a
// connection and a thread of its own: long work that keeps the main thread from taking input
// (a restore adding its papers) still hears a quit asked in its progress window. `pressed` is
// called on that thread, once per press. On another window system, or when the display cannot
// be reached, it hears nothing.
class QuitKeyWatch {
public:
    QuitKeyWatch(WId window, std::function<void()> pressed);
    ~QuitKeyWatch();
    QuitKeyWatch(const QuitKeyWatch&) = delete;
    QuitKeyWatch& operator=(const QuitKeyWatch&) = delete;

private:
    std::jthread thread_;
};

} // namespace deskkit

#include "deskkit/QuitKeyWatch.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace deskkit {

namespace {

// X's keysyms of the letter, lower and upper case (Latin-1 letters are their own codes).
constexpr xcb_keysym_t keyQ[] = {0x71, 0x51};
// How long the thread sleeps at most before it looks whether it is to end.
constexpr int lookEveryMs = 50;

// The key codes that give the letter Q on the display's keyboard.
std::vector<xcb_keycode_t> keyCodesOfQ(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr),
        &std::free);
    std::vector<xcb_keycode_t> codes;
    if (!mapping) return codes;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code)
        for (int at = 0; at < perCode; ++at)
            for (const xcb_keysym_t q : keyQ)
                if (symbols[code * perCode + at] == q)
                    codes.push_back(xcb_keycode_t(setup->min_keycode + code));
    return codes;
}

void watch(xcb_window_t window, const std::function<void()>& pressed, std::stop_token stop) {
    xcb_connection_t* const connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    const std::vector<xcb_keycode_t> codes = keyCodesOfQ(connection);
    // Key presses are given to every client that asks for them on a window, the program's own
    // connection as before.
    const uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection);
    constexpr uint16_t otherModifiers =
        XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4; // Shift, Alt, Super
    pollfd readable = {xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!stop.stop_requested() && !xcb_connection_has_error(connection)) {
        ::poll(&readable, 1, lookEveryMs);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
                if ((key->state & XCB_MOD_MASK_CONTROL) && !(key->state & otherModifiers) &&
                    std::find(codes.begin(), codes.end(), key->detail) != codes.end())
                    pressed();
            }
            std::free(event);
        }
    }
    xcb_disconnect(connection);
}

} // namespace

QuitKeyWatch::QuitKeyWatch(WId window, std::function<void()> pressed) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || window == 0) return;
    thread_ = std::jthread([window = xcb_window_t(window), pressed = std::move(pressed)](
                               std::stop_token stop) { watch(window, pressed, stop); });
}

QuitKeyWatch::~QuitKeyWatch() = default;

} // namespace deskkit

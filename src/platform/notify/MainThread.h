#pragma once

#include <atomic>
#include <functional>
#include <type_traits>

namespace platform {

// Runs the work on the application's main thread and returns once it has run: at once when
// called there, or before the application object exists; from any other thread through a
// blocking queued call, so the main thread must not be waiting for the calling thread.
void runOnMainThread(const std::function<void()>& work);

// The one object a call site makes for the process, made on the main thread whichever thread
// asks first and never torn down. An object with timers or queued work belongs to the thread it
// is made on, and a pool thread runs no event loop: made there, its work would never run. Each
// call site's maker (a lambda) is a type of its own and so has an object of its own. No lock is
// held while the main thread makes it, so the main thread may ask for it meanwhile.
template <typename Make> auto& sharedOnMainThread(Make make) {
    using Object = std::remove_pointer_t<decltype(make())>;
    static std::atomic<Object*> made = nullptr;
    if (Object* found = made.load(std::memory_order_acquire)) return *found;
    runOnMainThread([&make] {
        // Only the main thread makes it: a second asker's turn finds it made.
        if (!made.load(std::memory_order_acquire)) made.store(make(), std::memory_order_release);
    });
    return *made.load(std::memory_order_acquire);
}

} // namespace platform

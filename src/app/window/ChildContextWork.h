#pragma once

#include <functional>

namespace platform {
class ManagedObjectContext;
}

namespace app {

// Makes a private-queue child of the context and hands it to start, which queues work on it.
// The child is kept until that work has run, and let go on the main thread, so a context never
// ends on its own queue.
void withChildContext(platform::ManagedObjectContext& parent,
                      const std::function<void(platform::ManagedObjectContext& child)>& start);

} // namespace app

/*
 * Hands out a child context for queued work, then passes ownership along two closures so that the
 * last step runs on the main thread.
 */
#include "app/window/ChildContextWork.h"

#include "platform/store/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace app {

void withChildContext(platform::ManagedObjectContext& parent,
                      const std::function<void(platform::ManagedObjectContext& child)>& start) {
    std::shared_ptr<platform::ManagedObjectContext> child = parent.newChildContext();
    // The raw pointer stays usable after the shared pointer moves into the closure.
    platform::ManagedObjectContext* work = child.get();
    if (start) start(*work);
    work->perform([child = std::move(child)]() mutable {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [child = std::move(child)] { child->performAndWait([] {}); }, Qt::QueuedConnection);
    });
}

} // namespace app

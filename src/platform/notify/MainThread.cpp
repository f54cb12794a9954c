/*
 * Runs a callable on the application's thread, directly where a blocking queued call would
 * deadlock or have no object to target.
 */
#include "platform/notify/MainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

void runOnMainThread(const std::function<void()>& work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
}

} // namespace platform

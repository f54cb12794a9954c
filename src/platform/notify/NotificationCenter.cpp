/*
 * Delivers named notifications to handlers on the thread the centre lives on. A post from that
 * thread delivers before it returns; one from elsewhere queues a copy. The observer list has no
 * lock, so observers must be added and removed on the centre's thread.
 */
#include "platform/notify/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Created once and never deleted. The application object should exist by the first call, or
    // the centre stays on the calling thread.
    static NotificationCenter* center = [] {
        auto* instance = new NotificationCenter;
        // Live on the main thread so that queued deliveries run there.
        if (auto* app = QCoreApplication::instance())
            instance->moveToThread(app->thread());
        return instance;
    }();
    return *center;
}

NotificationCenter::NotificationCenter() = default;

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo) {
    Notification notification{name, userInfo};
    if (QThread::currentThread() == thread()) {
        deliver(notification);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, notification] { deliver(notification); }, Qt::QueuedConnection);
}

void NotificationCenter::addObserver(QObject* owner, const QString& name, Handler handler) {
    Q_ASSERT(QThread::currentThread() == thread());
    observers_.append({nextId_++, owner, name, std::move(handler)});
    connect(owner, &QObject::destroyed, this, [this, owner] { removeObserver(owner); });
}

void NotificationCenter::removeObserver(QObject* owner, const QString& name) {
    // A destroyed owner's QPointer already reads null when its destroyed signal arrives, so the
    // null test is what drops its entries.
    observers_.removeIf([&](const Observer& observer) {
        return observer.owner.isNull() ||
               (observer.owner == owner && (name.isEmpty() || observer.name == name));
    });
}

void NotificationCenter::deliver(const Notification& notification) {
    // Copy the ids first: a handler may add or remove observers while we deliver.
    QList<quint64> ids;
    for (const auto& observer : observers_)
        if (observer.name == notification.name && !observer.owner.isNull())
            ids << observer.id;
    for (quint64 id : ids) {
        // Looking each id up again skips observers that an earlier handler removed; those added
        // meanwhile wait for the next notification.
        auto it = std::find_if(observers_.cbegin(), observers_.cend(),
                               [id](const Observer& observer) { return observer.id == id; });
        if (it == observers_.cend() || it->owner.isNull())
            continue;
        // The copy keeps the function alive if the handler removes its own entry.
        Handler handler = it->handler;
        handler(notification);
    }
}

} // namespace platform

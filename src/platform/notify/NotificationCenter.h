#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace platform {

struct Notification {
    QString name;
    QVariantMap userInfo;
};

// Named notifications with user info. Observers always run on the main (GUI) thread: at once
// when the post happens there, queued in post order when it happens on another thread.
// An observer belongs to an owner object and goes away with it.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification&)>;

    // The one centre of the process, which every poster and observer uses.
    static NotificationCenter& defaultCenter();

    void post(const QString& name, const QVariantMap& userInfo = {});
    void addObserver(QObject* owner, const QString& name, Handler handler);
    // Removes every observer of the owner, or only those for one name.
    void removeObserver(QObject* owner, const QString& name = {});

private:
    NotificationCenter();
    void deliver(const Notification& notification);

    struct Observer {
        quint64 id;
        QPointer<QObject> owner;
        QString name;
        Handler handler;
    };
    QList<Observer> observers_;
    quint64 nextId_ = 1;
};

} // namespace platform

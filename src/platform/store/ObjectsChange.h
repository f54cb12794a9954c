#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QStringList>

namespace platform {

class ManagedObject;

// One change set of a context, as its objects-did-change and did-save signals report it.
// Each list is ordered by object ID; `changedKeys` holds, per updated object, the keys written
// (derived keys that depend on them included).
struct ObjectsChange {
    QList<ManagedObject*> inserted;
    QList<ManagedObject*> updated;
    QList<ManagedObject*> deleted;
    QList<ManagedObject*> refreshed;
    QHash<ManagedObject*, QStringList> changedKeys;

    bool isEmpty() const {
        return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty() && refreshed.isEmpty();
    }
};

} // namespace platform

Q_DECLARE_METATYPE(platform::ObjectsChange)

#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QStringList>

namespace platform {

class ManagedObject;

// One change set of a context, as its objects-did-change and did-save signals report it.
// Each list is ordered by object ID; `changedKeys` holds, per updated object, the keys written.
// In objects-did-change the derived keys that depend on them are included, and `updated` also
// lists the objects whose derived keys follow a written key through a relationship (a paper
// whose further data got notes, say), with those derived keys among its changed keys.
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

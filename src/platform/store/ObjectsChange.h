#pragma once

#include <QList>
#include <QMetaType>
#include <QStringList>

#include <vector>

namespace platform {

class ManagedObject;

// The keys written, per object of a change's `updated` list and in its order. A drop on a tag
// updates every paper and its further data, most with the same keys: each distinct list is held
// once and found by place, where a hash by object of 200,000 of them took a fifth of the drop.
class ChangedKeys {
public:
    ChangedKeys() = default;
    // `objects` in ID order (the change's `updated`); `lists[listAt[i]]` are objects[i]'s keys.
    ChangedKeys(QList<ManagedObject*> objects, std::vector<int> listAt, QList<QStringList> lists);

    // The object's keys; empty when it is not among the updated objects.
    QStringList value(const ManagedObject* object) const;
    // Whether test(object, keys) holds for an updated object, asked in ID order until it does.
    template <class Test> bool any(Test&& test) const {
        for (qsizetype i = 0; i < objects_.size(); ++i)
            if (test(objects_[i], lists_[listAt_[size_t(i)]])) return true;
        return false;
    }

private:
    QList<ManagedObject*> objects_;
    std::vector<int> listAt_;
    QList<QStringList> lists_;
};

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
    ChangedKeys changedKeys;

    bool isEmpty() const {
        return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty() && refreshed.isEmpty();
    }
};

} // namespace platform

Q_DECLARE_METATYPE(platform::ObjectsChange)

#pragma once

#include "platform/store/ManagedObject.h"

#include <QList>

namespace app {

// The objects as the entity class; empty as a whole when any of them is of another class, so
// a caller never works on part of a set.
template <class T> QList<T*> typedObjects(const QList<platform::ManagedObject*>& objects) {
    QList<T*> typed;
    typed.reserve(objects.size());
    for (platform::ManagedObject* object : objects) {
        T* cast = dynamic_cast<T*>(object);
        if (!cast) return {};
        typed << cast;
    }
    return typed;
}

} // namespace app

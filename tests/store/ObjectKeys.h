#pragma once

#include "platform/store/ManagedObject.h"

#include <QStringList>

namespace storetest {

// The objects' keys, in order, as texts: what two fetches are compared by.
inline QStringList keysOf(const QList<platform::ManagedObject*>& objects) {
    QStringList keys;
    for (const platform::ManagedObject* object : objects)
        keys << QString::number(object->objectID().key());
    return keys;
}

} // namespace storetest

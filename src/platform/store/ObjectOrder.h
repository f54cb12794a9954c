#pragma once

#include "platform/store/ManagedObject.h"

#include <QList>

#include <algorithm>

namespace platform {

// Objects in ID order, so change sets and saves come out the same on every run.
template <class Container> QList<ManagedObject*> ordered(const Container& objects) {
    QList<ManagedObject*> list(objects.begin(), objects.end());
    std::sort(list.begin(), list.end(), [](const ManagedObject* left, const ManagedObject* right) {
        return left->objectID() < right->objectID();
    });
    return list;
}

} // namespace platform

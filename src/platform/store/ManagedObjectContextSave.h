#pragma once

// A root context's save in progress; the context's own, included by its sources only.

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectOrder.h"

#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace platform {

// What one save of a root context carries from its listing to its end.
struct ManagedObjectContext::RootSave {
    std::vector<OrderEntry> inserted;
    std::vector<OrderEntry> updated;
    std::vector<OrderEntry> deleting; // every deleted object, those inserted since too
    QList<ManagedObject*> deleted;    // those the store holds: listed with the writing
    PersistentStore::Batch batch;
    std::exception_ptr failure;
    ObjectsChange change; // once written
    bool marked = false;  // what the store wrote is marked saved
    size_t released = 0;  // the first of `deleting` have left the registry
    bool ended = false;   // all of it is done
    // A save in the background's own.
    quint64 number = 0;
    std::thread writer;
    std::function<void(std::exception_ptr)> finished;
};

} // namespace platform

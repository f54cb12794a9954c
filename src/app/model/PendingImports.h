#pragma once

#include "platform/store/ManagedObjectID.h"

#include <QString>

#include <optional>

namespace app {

// The import queue as the model sees it. The queue lives in the import folder, above the model,
// so it makes itself known here when it is made; until then no paper is waiting.
class PendingImports {
public:
    virtual ~PendingImports() = default;

    virtual bool isQueued(const platform::ManagedObjectID& paper) const = 0;
    // Why the paper's last page fetch failed, until it is queued again.
    virtual std::optional<QString> fetchFailure(const platform::ManagedObjectID& paper) const = 0;

    static const PendingImports* current();
    // The queue registers itself once it exists, and removes itself (nullptr) when it goes.
    static void setCurrent(const PendingImports* queue);
};

} // namespace app

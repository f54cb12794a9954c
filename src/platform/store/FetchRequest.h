#pragma once

#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"

#include <QList>
#include <QString>

#include <optional>

namespace platform {

// What to fetch: the objects of one entity that match the predicate, sorted (stably) by the
// descriptors, at most `fetchLimit` of them (0: no limit). Without sort descriptors objects
// come in key order, which puts pending inserts last. With `includesPendingChanges` off the
// predicate sees the saved state (the parent's, for a child context).
struct FetchRequest {
    FetchRequest() = default;
    explicit FetchRequest(QString entity)
        : entityName(std::move(entity)) {}
    FetchRequest(QString entity, Predicate filter, QList<SortDescriptor> sort = {}, int limit = 0)
        : entityName(std::move(entity))
        , predicate(std::move(filter))
        , sortDescriptors(std::move(sort))
        , fetchLimit(limit) {}
    FetchRequest(QString entity, std::nullopt_t, QList<SortDescriptor> sort, int limit = 0)
        : entityName(std::move(entity))
        , sortDescriptors(std::move(sort))
        , fetchLimit(limit) {}

    QString entityName;
    std::optional<Predicate> predicate;
    QList<SortDescriptor> sortDescriptors;
    int fetchLimit = 0;
    bool includesPendingChanges = true;
};

} // namespace platform

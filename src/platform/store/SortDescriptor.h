#pragma once

#include <QString>

namespace platform {

class ManagedObject;

// One sort key: a key path (as in predicates), ascending or descending, compared plainly or
// with the locale's case-insensitive collation. Absent values sort first when ascending.
class SortDescriptor {
public:
    enum class Comparison { Plain, LocalizedCaseInsensitive };

    SortDescriptor(QString keyPath, bool ascending = true,
                   Comparison comparison = Comparison::Plain)
        : keyPath_(std::move(keyPath))
        , ascending_(ascending)
        , comparison_(comparison) {}

    const QString& keyPath() const { return keyPath_; }
    bool ascending() const { return ascending_; }
    Comparison comparison() const { return comparison_; }

    bool operator==(const SortDescriptor&) const = default;

private:
    QString keyPath_;
    bool ascending_;
    Comparison comparison_;
};

} // namespace platform

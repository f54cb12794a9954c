#pragma once

#include <QString>

#include <optional>

namespace basekit {

// Typed reads of one key of the standard user defaults; every read goes to the defaults.
struct TypeSafeUserDefaults {
    QString key;

    std::optional<QString> string() const;
    bool boolValue() const;     // false when absent
    qint64 integer() const;     // 0 when absent
    double doubleValue() const; // 0.0 when absent
};

} // namespace basekit

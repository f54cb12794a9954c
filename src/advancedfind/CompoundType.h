#pragma once

#include <QString>

#include <optional>

namespace advancedfind {

// How a rule set combines its rules: every rule (All) or at least one (Any).
enum class CompoundType { And = 0, Or = 1 };

QString label(CompoundType type); // "All" or "Any"
// Nothing for a raw value other than 0 or 1.
std::optional<CompoundType> compoundTypeFromRawValue(qint64 raw);

} // namespace advancedfind

/*
 * Gives the word shown for each way of combining rules, and turns a raw number back into one.
 */
#include "advancedfind/CompoundType.h"

namespace advancedfind {

QString label(CompoundType type) {
    return type == CompoundType::Or ? QStringLiteral("Any") : QStringLiteral("All");
}

std::optional<CompoundType> compoundTypeFromRawValue(qint64 raw) {
    if (raw == 0) return CompoundType::And;
    if (raw == 1) return CompoundType::Or;
    return std::nullopt;
}

} // namespace advancedfind

#pragma once

#include <QString>

#include <algorithm>

namespace app {

// True when the first text comes before the second by Unicode scalar values after canonical
// composition (so "é" typed either way compares the same, and characters beyond U+FFFF come
// after U+FFFF, as they would not in UTF-16 order).
inline bool scalarLess(const QString& first, const QString& second) {
    const QList<uint> a = first.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> b = second.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace app

#pragma once

#include <QFlags>
#include <QString>
#include <QStringView>

namespace platform {

// The one folding of text for comparisons that ignore letter case and/or diacritics: the
// store's [c], [d] and [cd] predicates, search highlighting, tag labels and the cleaners all
// fold through it, so a search and its highlighting always agree.
//
// CaseInsensitive is Unicode full case folding: "Straße" and "STRASSE" both give "strasse",
// "ﬁ" gives "fi". DiacriticInsensitive drops the combining marks of each character's
// canonical decomposition: "É" gives "E", "ø" (which has none) stays. With both, the case is
// folded first, so "İ" gives "i".
//
// Each code point folds on its own: a text folds the same whole or piece by piece, which lets a
// match in the folded text be mapped back to whole characters of the original.
class TextFold {
public:
    enum Option { CaseInsensitive = 0x1, DiacriticInsensitive = 0x2 };
    Q_DECLARE_FLAGS(Options, Option)

    static QString folded(QStringView text, Options options);
    // The same into `out`, whose capacity is reused: for loops that fold many texts.
    static void foldInto(QStringView text, Options options, QString& out);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TextFold::Options)

} // namespace platform

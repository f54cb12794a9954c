#pragma once

#include <QLatin1StringView>
#include <QStringView>

#include <optional>

namespace platform {

// Answers whether `text` contains `foldedTerm` once folded (case and/or diacritics), without
// folding the text where it can: ASCII folds to itself, its capitals to their lower case when
// the case is folded (`ignoreCase`), and the fold goes code point by code point, so a match found
// in an ASCII stretch of the text is a match of the folded text, and a text with no other units
// folds that simply. Answers nothing when the text has non-ASCII units and no match was found in
// its ASCII stretches: then only folding the text decides.
class FoldedSearch {
public:
    static std::optional<bool> contains(QStringView text, QStringView foldedTerm, bool ignoreCase);
    // The same over text held as Latin-1.
    static std::optional<bool> contains(QLatin1StringView text, QStringView foldedTerm,
                                        bool ignoreCase);
};

} // namespace platform

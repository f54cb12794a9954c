#pragma once

// One table of texts and terms for every caller of the text fold: the store's [c], [d] and
// [cd] predicates, basekit's folded and the search highlighting must all answer it alike.
namespace testsupport {

struct TextFoldCase {
    const char* text;
    const char* term;
    // Whether the text contains the term ignoring case ([c]), diacritics ([d]) or both ([cd]).
    bool c;
    bool d;
    bool cd;
};

inline constexpr TextFoldCase textFoldCases[] = {
    {"Straße", "strasse", true, false, true}, // full case folding: ß is ss
    {"ﬁnal", "final", true, false, true},     // and ﬁ is fi
    {"ABC", "abc", true, false, true},
    {"Éclair", "eclair", false, false, true},
    {"Éclair", "Eclair", false, true, true},
    {"CAFÉ", "café", true, false, true},
    {"cafe\u0301", "café", false, true, true}, // a decomposed é
    {"Σοφία", "σοφια", false, false, true},
    {"ΟΔΥΣΣΕΥΣ", "οδυσσευς", true, false, true},  // final sigma
    {"İstanbul", "istanbul", false, false, true}, // İ folds to i and a dot above
    {"Øresund", "oresund", false, false, false},  // ø is a letter of its own
    {"東京大学", "京大", true, true, true},
    {"한국어", "한국", true, true, true},
    {"한국어", "하", false, false, false}, // syllables stay whole
    {"𐐀𐐨", "𐐨𐐨", true, false, true},       // beyond the first plane
};

} // namespace testsupport

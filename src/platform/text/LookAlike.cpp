#include "platform/text/LookAlike.h"

#include "platform/text/IcuText.h"

#include <unicode/uchar.h>
#include <unicode/uspoof.h>

namespace platform {

namespace {

// Made once and kept: a configured checker may be used by several threads at once.
const USpoofChecker* checker() {
    static const USpoofChecker* const shared = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* made = uspoof_open(&status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return shared;
}

bool counts(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

} // namespace

QString lookAlikeKey(const QString& text) {
    icu::UnicodeString folded = toUnicode(text);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString skeleton;
    UErrorCode status = U_ZERO_ERROR;
    const USpoofChecker* spoof = checker();
    if (spoof) uspoof_getSkeletonUnicodeString(spoof, 0, folded, skeleton, &status);
    if (!spoof || U_FAILURE(status)) skeleton = folded;
    // A prototype may be a capital ("0" stands for "O").
    skeleton.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString key;
    for (int32_t i = 0; i < skeleton.length();) {
        const UChar32 c = skeleton.char32At(i);
        i += U16_LENGTH(c);
        if (counts(c)) key.append(c);
    }
    return fromUnicode(key);
}

} // namespace platform

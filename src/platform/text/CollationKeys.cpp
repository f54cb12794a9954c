#include "platform/text/CollationKeys.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <algorithm>
#include <limits>

namespace platform {

CollationKeys::CollationKeys(const QLocale& locale) {
    const QLocale collation = locale.collation();
    if (collation.language() == QLocale::C) return;
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = collation.bcp47Name().toLatin1().replace('-', '_');
    UCollator* collator = ucol_open(name.constData(), &status);
    if (U_FAILURE(status)) return;
    // QCollator's settings for a case-insensitive collation, so that the order is its order.
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status)) {
        ucol_close(collator);
        return;
    }
    collator_ = collator;
}

CollationKeys::~CollationKeys() {
    if (collator_) ucol_close(collator_);
}

namespace {

// ICU counts in 32 bits; a text beyond that is keyed by its start.
int32_t countable(QStringView text) {
    return int32_t(std::min<qsizetype>(text.size(), std::numeric_limits<int32_t>::max() / 4));
}

const UChar* unitsOf(QStringView text) {
    return reinterpret_cast<const UChar*>(text.utf16());
}

} // namespace

qsizetype CollationKeys::appendStart(QStringView text, qsizetype most, std::string& keys) const {
    UCharIterator iterator;
    uiter_setString(&iterator, unitsOf(text), countable(text));
    uint32_t state[2] = {0, 0};
    UErrorCode status = U_ZERO_ERROR;
    const size_t start = keys.size();
    keys.resize(start + size_t(most));
    const int32_t size = ucol_nextSortKeyPart(collator_, &iterator, state,
                                              reinterpret_cast<uint8_t*>(keys.data() + start),
                                              int32_t(most), &status);
    // Not a text ICU can key: keyed as empty.
    const size_t written =
        U_SUCCESS(status) ? size_t(std::clamp<int32_t>(size, 0, int32_t(most))) : 0;
    keys.resize(start + written);
    return qsizetype(written);
}

int CollationKeys::compare(QStringView left, QStringView right) const {
    return ucol_strcoll(collator_, unitsOf(left), countable(left), unitsOf(right),
                        countable(right));
}

QByteArray CollationKeys::key(QStringView text) const {
    const int32_t length = countable(text);
    QByteArray key;
    // Room for nearly every key at the first pass.
    int32_t room = 2 * length + 16;
    for (;;) {
        key.resize(room);
        const int32_t size = ucol_getSortKey(collator_, unitsOf(text), length,
                                             reinterpret_cast<uint8_t*>(key.data()), room);
        if (size <= 0) return {}; // not a text ICU can key: keyed as empty
        if (size <= room) {
            // The key ends in a zero byte, which orders it before any longer key: left out.
            key.truncate(size - 1);
            return key;
        }
        room = size;
    }
}

} // namespace platform

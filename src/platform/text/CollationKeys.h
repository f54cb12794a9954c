#pragma once

#include <QByteArray>
#include <QLocale>
#include <QStringView>

#include <string>

struct UCollator;

namespace platform {

// Sort keys under a locale's case-insensitive collation: the order QCollator gives with that
// setting, as bytes to compare. A sort of 100,000 titles through QCollatorSortKey made two
// blocks for each key and computed many keys twice; here a caller writes them into one buffer.
// One per thread: a collator is not to be used by two threads at once.
class CollationKeys {
public:
    // The collation of the locale's collation locale (LC_COLLATE's, for the system's locale).
    // None in the C locale, whose texts order by their case-folded code units, or when ICU
    // has no collator for it.
    explicit CollationKeys(const QLocale& locale);
    ~CollationKeys();
    CollationKeys(const CollationKeys&) = delete;
    CollationKeys& operator=(const CollationKeys&) = delete;

    bool isValid() const { return collator_ != nullptr; }
    // Appends the text's key to `keys` and answers its length. Keys compare as unsigned bytes,
    // a key that is the start of another first.
    qsizetype append(QStringView text, std::string& keys) const;
    QByteArray key(QStringView text) const;

private:
    UCollator* collator_ = nullptr;
};

} // namespace platform

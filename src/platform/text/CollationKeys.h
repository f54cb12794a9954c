#pragma once

#include <QByteArray>
#include <QLocale>
#include <QStringView>

#include <string>

struct UCollator;

namespace platform {

// Sort keys under a locale's case-insensitive collation: the order QCollator gives with that
// setting, as bytes to compare. A sort of 100,000 titles through QCollatorSortKey made two
// blocks for each key and computed many keys twice; here a sort writes the starts of its keys
// into one buffer. One per thread: a collator is not to be used by two threads at once.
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
    // The text's whole key. Keys compare as unsigned bytes, a key that is the start of another
    // first.
    QByteArray key(QStringView text) const;
    // Appends at most `most` bytes from the start of the text's key and answers how many. Such
    // starts compare as the texts do, except that two equal starts of `most` bytes may belong to
    // texts that differ further on: `compare` tells those apart. A start costs a fraction of a
    // whole key for a long text (a list of authors). Its bytes are not those of `key`.
    qsizetype appendStart(QStringView text, qsizetype most, std::string& keys) const;
    // Below zero, zero or above as the left text orders before, with or after the right.
    int compare(QStringView left, QStringView right) const;

private:
    UCollator* collator_ = nullptr;
};

} // namespace platform

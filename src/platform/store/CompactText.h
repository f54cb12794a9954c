#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

class TextArena;

// A text attribute as read from the file, held as Latin-1 when every character fits (most
// library text is ASCII): half the memory of UTF-16, and a search reads it as bytes. Readers of
// a property get it decoded into a QString; only the store and its predicates see this form.
// The bytes lie in a block shared with other texts read in the same load (see TextArena), kept
// alive by every text in it, or in a block of their own.
class CompactText {
public:
    CompactText() = default;
    // Nothing when the UTF-8 text has a character beyond Latin-1 (or is not valid UTF-8). With
    // an arena the bytes go into its current block.
    static std::optional<CompactText> fromUtf8(QByteArrayView utf8, TextArena* arena = nullptr);

    QLatin1StringView view() const { return QLatin1StringView(data_, size_); }
    QString toString() const { return QString::fromLatin1(data_, size_); }
    // Into a buffer kept by the caller, to decode many texts without an allocation each.
    void decodeInto(QString& out) const;

    bool operator==(const CompactText& other) const { return view() == other.view(); }

private:
    friend class TextArena;
    std::shared_ptr<const char[]> block_;
    const char* data_ = nullptr;
    qsizetype size_ = 0;
};

// Blocks that the texts of one load are written into one after another, so a load makes one
// allocation per block instead of one per text. A block lives as long as a text in it does.
// Blocks are whole huge pages (2 MB): a full load's text is hundreds of megabytes, and a small
// load leaves at most one block partly used.
class TextArena {
public:
    // Room for `size` bytes: where to write them, in the current block or a new one.
    char* reserve(qsizetype size);
    // The text of `size` bytes written at the reserved place; the room after it is reused.
    CompactText commit(const char* data, qsizetype size);

private:
    static constexpr qsizetype hugePageSize = 2 * 1024 * 1024;
    static std::shared_ptr<char[]> newBlock(qsizetype size);

    std::shared_ptr<char[]> block_;
    qsizetype used_ = 0;
    qsizetype capacity_ = 0;
};

} // namespace platform

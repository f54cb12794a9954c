#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace platform {

class TextArena;

// A text attribute as read from the file, held as Latin-1 when every character fits (most
// library text is ASCII): half the memory of UTF-16, and a search reads it as bytes. Readers of
// a property get it decoded into a QString; only the store and its predicates see this form.
// A URL attribute is held the same way, in its encoded form, and parsed into a QUrl when read:
// a parsed QUrl costs several allocations and about ten times the bytes of its text.
// The bytes lie in a block shared with other texts read in the same load (see TextArena), kept
// alive by every text in it, in a block of their own, or within bytes the caller already holds
// and shares (a document the texts were read from, kept alive by every text in it).
class CompactText {
public:
    // What the bytes hold: a text, or a URL's encoded form.
    enum class Kind : quint8 { Text, EncodedUrl };

    CompactText() = default;
    // Nothing when the UTF-8 text has a character beyond Latin-1 (or is not valid UTF-8, or is
    // 4 GB or longer). With an arena the bytes go into its current block.
    static std::optional<CompactText> fromUtf8(QByteArrayView utf8, TextArena* arena = nullptr,
                                               Kind kind = Kind::Text);
    // The bytes where they lie, within the block `owner` keeps alive: Latin-1 for a text, the
    // encoded form for a URL. Nothing when they are 4 GB or longer.
    static std::optional<CompactText> within(std::shared_ptr<const char[]> owner,
                                             QByteArrayView bytes, Kind kind);

    Kind kind() const { return kind_; }
    QLatin1StringView view() const { return QLatin1StringView(data_, qsizetype(size_)); }
    QString toString() const { return QString::fromLatin1(data_, qsizetype(size_)); }
    // What a reader of the attribute gets: the text, or the URL parsed from its encoded form.
    QVariant toVariant() const;
    // Into a buffer kept by the caller, to decode many texts without an allocation each.
    void decodeInto(QString& out) const;
    // ASCII only (most library text): the bytes are UTF-8 as they are.
    bool isAscii() const;

    bool operator==(const CompactText& other) const {
        return kind_ == other.kind_ && view() == other.view();
    }

private:
    friend class TextArena;
    std::shared_ptr<const char[]> block_;
    const char* data_ = nullptr;
    // 32 bits with the kind beside them keep a held value as small as a QVariant.
    quint32 size_ = 0;
    Kind kind_ = Kind::Text;
};

// Blocks that the texts of one load are written into one after another, so a load makes one
// allocation per block instead of one per text. A block lives as long as a text in it does.
// Blocks are whole huge pages (2 MB): a full load's text is hundreds of megabytes, and a small
// load leaves at most one block partly used. An arena belongs to one thread at a time; several
// threads each filling an arena of their own share nothing but the blocks' source, which is
// safe for them (HugePageBlocks), and their texts may then go to any thread.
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

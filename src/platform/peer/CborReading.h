#pragma once

#include <QByteArray>
#include <QCborStreamReader>
#include <QString>

#include <optional>

namespace platform::peer::cbor {

// What a peer's CBOR may make this side walk. Every item counts, at any depth, and so does each
// chunk of a string (one for a string of known length): the walk ends at the limit, whatever
// length a container announces. The messages of the protocol hold a dozen items at most.
inline constexpr int maximumItems = 256;
inline constexpr int maximumDepth = 8;

// The items a walk may still pass; shared by every read of one message.
struct Budget {
    int items = maximumItems;
    bool take() {
        if (items == 0) return false;
        --items;
        return true;
    }
};

// Passes over the current item (and what it holds) without keeping it; false when it is
// malformed, nested deeper than maximumDepth or over the budget.
bool skip(QCborStreamReader& reader, Budget& budget, int depth = 0);
// The current item as text of at most `maximum` UTF-16 units (or bytes), or nothing: another
// type, too long, malformed. The reader then stands after it. Its chunks are counted here, the
// item itself by the caller.
std::optional<QString> text(QCborStreamReader& reader, Budget& budget, qsizetype maximum);
std::optional<QByteArray> byteString(QCborStreamReader& reader, Budget& budget, qsizetype maximum);

} // namespace platform::peer::cbor

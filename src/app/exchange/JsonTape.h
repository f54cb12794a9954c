#pragma once

#include "platform/store/CompactText.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace app {

// One JSON object read straight from its UTF-8 bytes into a flat list of nodes that point into
// those bytes, so that a reader can take what it needs without a QJsonDocument in between and
// without an allocation per value. It takes only plain JSON that QJsonDocument reads the same
// way: read() refuses (and the caller falls back to QJsonDocument) anything else, including
// every fault, keys that are not plain ASCII, numbers other than plain integers of up to 15
// digits, control bytes within strings, escapes outside the standard ones, malformed UTF-8, a
// string that starts with a byte order mark and deep nesting. JsonTape::member tells a reader of
// duplicate keys, which it refuses too.
class JsonTape {
public:
    enum class Type : quint8 { Null, False, True, Number, String, Array, Object };

    struct Node {
        Type type = Type::Null;
        bool plain = false;  // a string of ASCII characters without escapes
        qint32 end = 0;      // the index after this value's last node
        QByteArrayView key;  // a member's key, as written
        QByteArrayView text; // a string's bytes between the quotes; a number's digits
    };

    // False when the bytes are not one object of plain JSON as above.
    bool read(QByteArrayView json);

    const Node& operator[](qint32 at) const { return nodes_[size_t(at)]; }
    // The first node of the object's or array's first value (past `end` when there is none);
    // each value's next sibling is at its `end`.
    static qint32 firstChild(qint32 at) { return at + 1; }
    // The index of the object's member with this key; -1 when there is none, -2 when there are
    // several.
    qint32 member(qint32 object, QStringView key) const;
    // A string node's text.
    static QString text(const Node& node);
    // A string node's text as Latin-1 bytes in the arena; nothing when a character lies beyond
    // Latin-1.
    static std::optional<platform::CompactText> latin1Text(const Node& node,
                                                           platform::TextArena& arena);
    // A number node's value (a plain integer).
    static qint64 integer(const Node& node);

private:
    bool value(QByteArrayView key, int depth);
    bool string(QByteArrayView& text, bool& plain);
    bool escape();
    bool utf8();
    bool container(char close, QByteArrayView key, Type type, int depth);
    void skipSpace();

    const char* at_ = nullptr;
    const char* end_ = nullptr;
    std::vector<Node> nodes_;
};

} // namespace app

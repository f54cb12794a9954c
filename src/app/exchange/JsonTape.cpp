#include "app/exchange/JsonTape.h"

#include "app/exchange/ByteWords.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace app {

namespace {

// Far below the parser's own limit; deeper values are left to the parser.
constexpr int deepestNesting = 32;
// Every integer of this many digits has an exact double, as the parser's numbers do.
constexpr qsizetype longestInteger = 15;

// True when every byte of the word is a plain string byte: ASCII from the space on, neither the
// quote nor the backslash.
bool isPlainWord(quint64 word) {
    using namespace bytewords;
    return (word & eachByte(0x80)) == 0 && !someByteBelow(word, 0x20) && !someByteIs(word, '"') &&
           !someByteIs(word, '\\');
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char16_t hexValue(const uchar* digits) {
    char16_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const uchar c = digits[i];
        value = char16_t(value << 4 | (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10));
    }
    return value;
}

// The unit of the escape whose backslash is at `in`, which then moves past the escape. A lone
// surrogate stays one, as the parser keeps it.
char16_t unescaped(const uchar*& in) {
    const uchar escaped = in[1];
    in += 2;
    switch (escaped) {
    case 'b':
        return u'\b';
    case 'f':
        return u'\f';
    case 'n':
        return u'\n';
    case 'r':
        return u'\r';
    case 't':
        return u'\t';
    case 'u':
        in += 4;
        return hexValue(in - 4);
    default:
        return escaped; // '"', '\\' and '/'
    }
}

// A string node's characters, escapes and UTF-8 decoded, written as units of 16 bits (every
// character, beyond the basic plane as a surrogate pair) or of 8 bits (Latin-1: null at the
// first character beyond it). Each escape, and each UTF-8 sequence, gives at most as many units
// as it has bytes. Answers the end of what it wrote.
template <class Unit> Unit* decoded(QByteArrayView text, Unit* out) {
    const auto* in = reinterpret_cast<const uchar*>(text.data());
    const uchar* const end = in + text.size();
    while (in < end) {
        const uchar c = *in;
        char32_t u = 0;
        if (c < 0x80 && c != '\\') {
            u = c;
            ++in;
        } else if (c == '\\') {
            u = unescaped(in);
        } else if (c < 0xE0) {
            u = char32_t((c & 0x1F) << 6 | (in[1] & 0x3F));
            in += 2;
        } else if (c < 0xF0) {
            u = char32_t((c & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F));
            in += 3;
        } else {
            u = char32_t((c & 0x07) << 18 | (in[1] & 0x3F) << 12 | (in[2] & 0x3F) << 6 |
                         (in[3] & 0x3F));
            in += 4;
        }
        if constexpr (sizeof(Unit) == 1) {
            if (u > 0xFF) return nullptr;
            *out++ = Unit(u);
        } else if (u > 0xFFFF) {
            *out++ = QChar::highSurrogate(u);
            *out++ = QChar::lowSurrogate(u);
        } else {
            *out++ = Unit(u);
        }
    }
    return out;
}

} // namespace

bool JsonTape::read(QByteArrayView json) {
    at_ = json.data();
    end_ = json.data() + json.size();
    nodes_.clear();
    skipSpace();
    if (at_ == end_ || *at_ != '{' || !container('}', {}, Type::Object, 0)) return false;
    skipSpace();
    return at_ == end_;
}

qint32 JsonTape::member(qint32 object, QStringView key) const {
    qint32 found = -1;
    for (qint32 at = firstChild(object); at < nodes_[size_t(object)].end;
         at = nodes_[size_t(at)].end) {
        const QByteArrayView name = nodes_[size_t(at)].key;
        if (name.size() != key.size() || QLatin1StringView(name) != key) continue;
        if (found >= 0) return -2;
        found = at;
    }
    return found;
}

QString JsonTape::text(const Node& node) {
    if (node.plain) return QString::fromLatin1(node.text);
    QString text(node.text.size(), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
    text.truncate(decoded(node.text, begin) - begin);
    return text;
}

std::optional<platform::CompactText> JsonTape::latin1Text(const Node& node,
                                                          platform::TextArena& arena) {
    if (node.text.size() > qsizetype(std::numeric_limits<quint32>::max())) return std::nullopt;
    char* const begin = arena.reserve(node.text.size());
    if (node.plain) {
        std::memcpy(begin, node.text.data(), size_t(node.text.size()));
        return arena.commit(begin, node.text.size());
    }
    char* const end = decoded(node.text, begin);
    if (!end) return std::nullopt;
    return arena.commit(begin, end - begin);
}

qint64 JsonTape::integer(const Node& node) {
    const bool negative = node.text.front() == '-';
    qint64 value = 0;
    for (qsizetype i = negative ? 1 : 0; i < node.text.size(); ++i)
        value = value * 10 + (node.text[i] - '0');
    return negative ? -value : value;
}

void JsonTape::skipSpace() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) {
        ++at_;
        // A written backup indents its records by many spaces.
        while (end_ - at_ >= 8 && bytewords::word(at_) == bytewords::eachByte(' '))
            at_ += 8;
    }
}

bool JsonTape::value(QByteArrayView key, int depth) {
    if (at_ == end_) return false;
    Node node;
    node.key = key;
    const auto literal = [&](QByteArrayView word, Type type) {
        if (end_ - at_ < word.size() || QByteArrayView(at_, word.size()) != word) return false;
        at_ += word.size();
        node.type = type;
        return true;
    };
    switch (*at_) {
    case '{':
        return container('}', key, Type::Object, depth);
    case '[':
        return container(']', key, Type::Array, depth);
    case '"':
        ++at_;
        node.type = Type::String;
        if (!string(node.text, node.plain)) return false;
        break;
    case 't':
        if (!literal("true", Type::True)) return false;
        break;
    case 'f':
        if (!literal("false", Type::False)) return false;
        break;
    case 'n':
        if (!literal("null", Type::Null)) return false;
        break;
    default: {
        // -?(0|[1-9][0-9]*), short enough to be exact; "-0", fractions and exponents are left
        // to the parser, which turns some of them into integers.
        const char* start = at_;
        if (*at_ == '-') ++at_;
        const char* digits = at_;
        while (at_ < end_ && *at_ >= '0' && *at_ <= '9')
            ++at_;
        const qsizetype count = at_ - digits;
        if (count == 0 || count > longestInteger || (*digits == '0' && digits != start) ||
            (*digits == '0' && count > 1))
            return false;
        if (at_ < end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) return false;
        node.type = Type::Number;
        node.text = QByteArrayView(start, at_ - start);
    }
    }
    node.end = qint32(nodes_.size()) + 1;
    nodes_.push_back(node);
    return true;
}

bool JsonTape::container(char close, QByteArrayView key, Type type, int depth) {
    if (depth == deepestNesting) return false;
    const size_t at = nodes_.size();
    nodes_.push_back({type, false, 0, key, {}});
    ++at_; // the opening bracket
    skipSpace();
    if (at_ < end_ && *at_ == close) {
        ++at_;
    } else {
        for (;;) {
            QByteArrayView name;
            if (type == Type::Object) {
                bool plain = false;
                if (at_ == end_ || *at_ != '"') return false;
                ++at_;
                if (!string(name, plain) || !plain) return false;
                skipSpace();
                if (at_ == end_ || *at_ != ':') return false;
                ++at_;
                skipSpace();
            }
            if (!value(name, depth + 1)) return false;
            skipSpace();
            if (at_ == end_) return false;
            if (*at_ == close) {
                ++at_;
                break;
            }
            if (*at_ != ',') return false;
            ++at_;
            skipSpace();
        }
    }
    nodes_[at].end = qint32(nodes_.size());
    return true;
}

bool JsonTape::string(QByteArrayView& text, bool& plain) {
    const char* start = at_;
    // The parser's UTF-8 strings lose a leading byte order mark (QString::fromUtf8 drops it).
    if (QByteArrayView(at_, std::min<qsizetype>(end_ - at_, 3)) == QByteArrayView("\xEF\xBB\xBF"))
        return false;
    plain = true;
    while (at_ < end_) {
        // Long texts are most of a backup, and most of their bytes plain ASCII.
        while (end_ - at_ >= 8 && isPlainWord(bytewords::word(at_)))
            at_ += 8;
        if (at_ == end_) break;
        const auto c = uchar(*at_);
        if (c == '"') {
            text = QByteArrayView(start, at_ - start);
            ++at_;
            return true;
        }
        if (c >= 0x20 && c < 0x80 && c != '\\') {
            ++at_;
            continue;
        }
        plain = false;
        // The parser takes control bytes as they are; a writer escapes them, so they are left
        // to it.
        if (c < 0x20) return false;
        if (c == '\\' ? !escape() : !utf8()) return false;
    }
    return false;
}

bool JsonTape::escape() {
    if (end_ - at_ < 2) return false;
    switch (at_[1]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        at_ += 2;
        return true;
    case 'u':
        if (end_ - at_ < 6) return false;
        for (int i = 2; i < 6; ++i)
            if (!isHexDigit(at_[i])) return false;
        at_ += 6;
        return true;
    default:
        return false;
    }
}

// One well-formed UTF-8 sequence of two to four bytes: no overlong form, no surrogate, nothing
// past U+10FFFF.
bool JsonTape::utf8() {
    const auto* bytes = reinterpret_cast<const uchar*>(at_);
    const uchar lead = bytes[0];
    int continuations = 0;
    uchar lowest = 0x80, highest = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        if (lead == 0xE0) lowest = 0xA0;
        if (lead == 0xED) highest = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        if (lead == 0xF0) lowest = 0x90;
        if (lead == 0xF4) highest = 0x8F;
    } else {
        return false;
    }
    if (end_ - at_ <= continuations) return false;
    if (bytes[1] < lowest || bytes[1] > highest) return false;
    for (int i = 2; i <= continuations; ++i)
        if ((bytes[i] & 0xC0) != 0x80) return false;
    at_ += continuations + 1;
    return true;
}

} // namespace app

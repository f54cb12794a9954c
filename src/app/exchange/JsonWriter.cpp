/*
 * Turns a sequence of calls into indented JSON text, gathered in a buffer and passed to the device
 * in large pieces. A stack of open containers decides commas, line breaks and indentation: key()
 * handles them for an object's members, beforeValue() for an array's elements. UTF-16 strings,
 * streamed or inside a QJsonValue tree, share one path that copies plain ASCII directly and
 * otherwise encodes and escapes. finish() must follow the last call, since whatever is below the
 * flush size is still in the buffer.
 */
#include "app/exchange/JsonWriter.h"

#include "app/exchange/ByteWords.h"
#include "app/exchange/ExchangeError.h"

#include "common/ExchangeTexts.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

namespace app {

namespace {

// Large enough that a device sees few writes, small enough not to matter next to the document.
constexpr qsizetype flushSize = 1 << 20;

} // namespace

JsonWriter::JsonWriter(QIODevice& device)
    : device_(&device) {
    // The size is checked after a value has been appended, so the buffer runs past the flush size
    // before it is emptied; the extra quarter leaves room for that.
    buffer_.reserve(flushSize + flushSize / 4);
}

void JsonWriter::newLine(int depth) {
    buffer_.append('\n');
    buffer_.append(depth * 4, ' ');
}

// Puts what must stand before a value: nothing at the top level or after a key, which has already
// written its comma and line; in an array a new line, with a comma first unless this is the first
// element.
void JsonWriter::beforeValue() {
    if (levels_.isEmpty()) return;
    Level& level = levels_.last();
    if (level.isObject) {
        Q_ASSERT(keyWritten_);
        // The key is used up, so the next member needs a key() call of its own.
        keyWritten_ = false;
        return;
    }
    if (!level.isEmpty) buffer_.append(',');
    level.isEmpty = false;
    newLine(int(levels_.size()));
}

void JsonWriter::key(const QString& key) {
    Q_ASSERT(!levels_.isEmpty() && levels_.last().isObject && !keyWritten_);
    Level& level = levels_.last();
    // Strictly ascending, so a repeated key fails as well: after "doi", neither "abstract" nor a
    // second "doi" passes.
    Q_ASSERT(level.isEmpty || level.lastKey < key);
    if (!level.isEmpty) buffer_.append(',');
    level.isEmpty = false;
    level.lastKey = key;
    newLine(int(levels_.size()));
    writeString(key);
    buffer_.append(": ");
    keyWritten_ = true;
}

void JsonWriter::beginObject() {
    beforeValue();
    buffer_.append('{');
    // Pushed only after beforeValue() has run, because the comma and indentation before the
    // bracket belong to the parent's level.
    levels_.append({true, true, {}});
}

void JsonWriter::beginArray() {
    beforeValue();
    buffer_.append('[');
    levels_.append({false, true, {}});
}

void JsonWriter::endObject() {
    Q_ASSERT(!levels_.isEmpty() && levels_.last().isObject && !keyWritten_);
    // The level comes off first, so that the closing bracket lines up with the line that opened
    // the object. An empty object closes at once, as {}.
    const bool empty = levels_.takeLast().isEmpty;
    if (!empty) newLine(int(levels_.size()));
    buffer_.append('}');
    flushIfFull();
}

void JsonWriter::endArray() {
    Q_ASSERT(!levels_.isEmpty() && !levels_.last().isObject);
    const bool empty = levels_.takeLast().isEmpty;
    if (!empty) newLine(int(levels_.size()));
    buffer_.append(']');
    flushIfFull();
}

void JsonWriter::value(const QJsonValue& value) {
    beforeValue();
    // The tree indents from the number of open containers: inside two of them, its own members
    // start at depth 3, after 12 spaces.
    write(value, int(levels_.size()));
    flushIfFull();
}

void JsonWriter::string(const QString& text) {
    beforeValue();
    writeString(text);
    flushIfFull();
}

void JsonWriter::string(QLatin1StringView text) {
    beforeValue();
    // Latin-1 holds no surrogate and no byte order mark: only the upper half needs converting.
    QByteArrayView bytes(text.data(), text.size());
    if (!bytewords::isAscii(bytes)) {
        // Two bytes per character is the most Latin-1 needs in UTF-8: 0xE9 becomes 0xC3 (0xC0 | 3)
        // and 0xA9 (0x80 | 0x29).
        scratch_.resize(2 * text.size());
        char* out = scratch_.data();
        for (const char c : bytes) {
            const auto byte = static_cast<uchar>(c);
            if (byte < 0x80) {
                *out++ = c;
            } else {
                *out++ = char(0xC0 | byte >> 6);
                *out++ = char(0x80 | (byte & 0x3F));
            }
        }
        bytes = QByteArrayView(scratch_.constData(), out - scratch_.constData());
    }
    buffer_.append('"');
    writeEscaped(bytes);
    buffer_.append('"');
    flushIfFull();
}

// Booleans and integers add only a few bytes and leave the size check to the next string, value or
// closing bracket.
void JsonWriter::boolean(bool flag) {
    beforeValue();
    buffer_.append(flag ? "true" : "false");
}

void JsonWriter::integer(qint64 number) {
    beforeValue();
    buffer_.append(QByteArray::number(number));
}

// Recurses without flushing, so a whole tree is in the buffer before value() checks the size.
void JsonWriter::write(const QJsonValue& value, int depth) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        buffer_.append("null");
        break;
    case QJsonValue::Bool:
        buffer_.append(value.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (number == double(qint64(number)))
            buffer_.append(QByteArray::number(qint64(number)));
        else
            buffer_.append(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
        break;
    }
    case QJsonValue::String:
        writeString(value.toString());
        break;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        buffer_.append('[');
        bool first = true;
        for (const QJsonValue& element : array) {
            if (!first) buffer_.append(',');
            first = false;
            newLine(depth + 1);
            write(element, depth + 1);
        }
        if (!first) newLine(depth);
        buffer_.append(']');
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        buffer_.append('{');
        bool first = true;
        for (auto member = object.begin(); member != object.end(); ++member) {
            if (!first) buffer_.append(',');
            first = false;
            newLine(depth + 1);
            writeString(member.key());
            buffer_.append(": ");
            write(member.value(), depth + 1);
        }
        if (!first) newLine(depth);
        buffer_.append('}');
        break;
    }
    }
}

namespace {

// The index of the first surrogate without its partner, or -1: UTF-8 cannot carry one, so it is
// written as an escape and reads back as it was.
qsizetype loneSurrogateAt(QStringView text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate()) continue;
        // A high unit followed by a low one is a pair and is stepped over together; any other
        // surrogate ends the search. For D83D DE00 D83D the answer is 2.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

} // namespace

void JsonWriter::writeString(QStringView text) {
    // Most keys and many texts are plain ASCII: written in one pass.
    const qsizetype start = buffer_.size();
    // Sized for the plain case, one byte per unit plus two quotes. The first unit that needs an
    // escape or more than one byte ends the attempt, and the truncation below takes the partial
    // string out again before the general path starts.
    buffer_.resize(start + text.size() + 2);
    char* out = buffer_.data() + start;
    *out++ = '"';
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x20 || unit >= 0x80 || unit == u'"' || unit == u'\\') {
            out = nullptr;
            break;
        }
        *out++ = char(unit);
    }
    if (out) {
        *out = '"';
        return;
    }
    buffer_.truncate(start);
    buffer_.append('"');
    qsizetype from = 0;
    // A reader that decodes a string's UTF-8 as a whole (QString::fromUtf8, as Qt's parser does)
    // drops a leading byte order mark; escaped, it stays part of the text.
    if (text.startsWith(QChar(0xFEFF))) {
        buffer_.append("\\ufeff");
        from = 1;
    }
    for (qsizetype lone = loneSurrogateAt(text, from); lone >= 0;
         lone = loneSurrogateAt(text, from)) {
        writeEscaped(utf8(text.sliced(from, lone - from)));
        buffer_.append("\\u");
        buffer_.append(QByteArray::number(text[lone].unicode(), 16).rightJustified(4, '0'));
        from = lone + 1;
    }
    writeEscaped(utf8(text.sliced(from)));
    buffer_.append('"');
}

QByteArrayView JsonWriter::utf8(QStringView text) {
    // requiredSpace() is an upper bound, so the view ends where the encoder stopped, not at the
    // end of the scratch buffer.
    scratch_.resize(encoder_.requiredSpace(text.size()));
    const char* end = encoder_.appendToBuffer(scratch_.data(), text);
    return QByteArrayView(scratch_.constData(), end - scratch_.constData());
}

void JsonWriter::writeEscaped(QByteArrayView utf8) {
    static const char hex[] = "0123456789abcdef";
    // Bytes from 0x80 up (UTF-8 beyond ASCII) go out as they are.
    const auto escaped = [](uchar byte) { return byte < 0x20 || byte == '"' || byte == '\\'; };
    const auto plainWord = [](quint64 word) {
        using namespace bytewords;
        return !someByteBelow(word, 0x20) && !someByteIs(word, '"') && !someByteIs(word, '\\');
    };
    const char* at = utf8.data();
    const char* const end = at + utf8.size();
    // Each round appends a run of ordinary bytes in one go, then one escape. The word loop stops
    // at eight bytes that hold something to escape, and the byte loop finds the exact place. For
    // ab"cd the output is ab, then \", then cd, and the end is reached.
    for (;;) {
        const char* const plain = at;
        while (end - at >= 8 && plainWord(bytewords::word(at)))
            at += 8;
        while (at < end && !escaped(static_cast<uchar>(*at)))
            ++at;
        buffer_.append(plain, at - plain);
        if (at == end) return;
        const auto byte = static_cast<uchar>(*at++);
        switch (byte) {
        case '"':
            buffer_.append("\\\"");
            break;
        case '\\':
            buffer_.append("\\\\");
            break;
        case '\n':
            buffer_.append("\\n");
            break;
        case '\r':
            buffer_.append("\\r");
            break;
        case '\t':
            buffer_.append("\\t");
            break;
        case '\b':
            buffer_.append("\\b");
            break;
        case '\f':
            buffer_.append("\\f");
            break;
        default:
            buffer_.append("\\u00");
            buffer_.append(hex[byte >> 4]);
            buffer_.append(hex[byte & 0xf]);
        }
    }
}

void JsonWriter::flushIfFull() {
    // finish() empties the buffer without closing any container, so it serves in the middle of a
    // document too.
    if (buffer_.size() >= flushSize) finish();
}

void JsonWriter::finish() {
    // A device may take part of the bytes; the rest go again, so that a refusal comes back as an
    // error with the system's reason.
    qsizetype from = 0;
    while (from < buffer_.size()) {
        const qint64 written = device_->write(buffer_.constData() + from, buffer_.size() - from);
        // Zero counts as a refusal as well; otherwise a device that takes nothing would keep the
        // loop running forever.
        if (written <= 0) {
            const QString reason = device_->errorString();
            // Dropped before the throw, so that a later call does not offer the refused bytes
            // again.
            buffer_.clear();
            throw ExchangeError(reason.isEmpty() ? common::texts::fileCouldNotBeWritten() : reason);
        }
        from += qsizetype(written);
    }
    buffer_.clear();
}

QByteArray JsonWriter::toJson(const QJsonValue& value) {
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    JsonWriter writer(device);
    writer.value(value);
    // Needed for the result: a text below the flush size has not reached the array until now.
    writer.finish();
    return bytes;
}

} // namespace app

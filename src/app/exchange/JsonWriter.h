#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringEncoder>

class QIODevice;

namespace app {

// Writes one JSON document into a device as it goes, so that a large array never has to exist
// as one tree: indented with four spaces, one member or element per line, the members of every
// object in ascending order of their keys, "/" written as it is. Text goes out through a buffer
// of its own; a device that refuses bytes throws ExchangeError, and the caller abandons the
// document (into a QSaveFile, so that nothing replaces the target).
//
// Containers are opened and closed here; a whole value (a string, a number, a Boolean or a
// QJsonObject/QJsonArray, whose members QJsonObject keeps sorted) is written by value(). The
// keys of one streamed object must come in ascending order (checked in debug builds).
class JsonWriter {
public:
    explicit JsonWriter(QIODevice& device);
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(const QString& key);
    void value(const QJsonValue& value);
    // Plain values without a QJsonValue, which would copy the text once more.
    void string(const QString& text);
    // A text of Latin-1 bytes, as the store holds most texts: written without a UTF-16 copy.
    void string(QLatin1StringView text);
    void boolean(bool flag);
    void integer(qint64 number);
    // Writes out what the buffer holds; call once the document is complete.
    void finish();

    // The document text of one value, as value() writes it at the top level.
    static QByteArray toJson(const QJsonValue& value);

private:
    struct Level {
        bool isObject = false;
        bool isEmpty = true;
        QString lastKey;
    };
    void beforeValue();
    void write(const QJsonValue& value, int depth);
    void writeString(QStringView text);
    void writeEscaped(QByteArrayView utf8);
    // The text's UTF-8, in `scratch_` until the next call.
    QByteArrayView utf8(QStringView text);
    void newLine(int depth);
    void flushIfFull();

    QIODevice* device_;
    QByteArray buffer_;
    QByteArray scratch_;
    QStringEncoder encoder_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    QList<Level> levels_;
    bool keyWritten_ = false;
};

} // namespace app

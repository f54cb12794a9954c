#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace platform::peer {

// The limits every frame and beacon is held to; anything larger is refused unread.
inline constexpr qsizetype maximumFrameSize = 1024 * 1024;
// Until a link is connected its frames are hellos, invitations and their answers, each well
// under a kibibyte even with names of 255 characters: a larger one is refused before it is read.
inline constexpr qsizetype maximumOpeningFrameSize = 8 * 1024;
inline constexpr qsizetype maximumChunkSize = 64 * 1024;
inline constexpr qsizetype maximumNameLength = 255;

// One message of a session. On the wire: a 4-byte big-endian length, then a CBOR map with a
// "type" text and the fields of that type. Frames of other shapes are faults: decode() refuses
// an unknown type, a missing or mistyped field, a second item after the map and any value out
// of range.
struct Frame {
    enum class Type {
        Hello,         // service, instance, name
        Invite,        // timeout (milliseconds)
        InviteReply,   // accept
        Data,          // bytes
        ResourceBegin, // id, name, size
        ResourceChunk, // id, bytes (at most maximumChunkSize)
        ResourceEnd,   // id
        ResourceDone,  // id: the receiver stored every byte
        ResourceAbort, // id, reason
        Ping,
        Pong,
        Bye,
    };

    Type type = Type::Ping;
    QString service;
    QUuid instance;
    QString name;
    qint64 timeoutMs = 0;
    bool accept = false;
    QByteArray bytes;
    qint64 id = 0;
    qint64 size = 0;
    QString reason;

    static Frame of(Type type) {
        Frame frame;
        frame.type = type;
        return frame;
    }

    // The length prefix and the map.
    QByteArray encoded() const;
    // The map of one frame, without its length prefix.
    static std::optional<Frame> decode(const QByteArray& payload);
};

// Cuts a byte stream into frame payloads. A declared length over the limit (maximumFrameSize
// unless set lower) stops the reader for good: the stream cannot be trusted past it.
class FrameReader {
public:
    enum class Status { NeedMore, Ready, TooLarge };

    void setLimit(qsizetype bytes) { limit_ = bytes; }

    void append(const QByteArray& bytes);
    // Ready: the next payload was moved into `payload`.
    Status next(QByteArray& payload);
    qsizetype buffered() const { return buffer_.size() - offset_; }

private:
    QByteArray buffer_;
    qsizetype offset_ = 0;
    qsizetype limit_ = maximumFrameSize;
    bool failed_ = false;
};

} // namespace platform::peer

#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace platform::peer {

// The limits every frame and beacon is held to; anything larger is refused unread.
inline constexpr qsizetype maximumFrameSize = 1024 * 1024;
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

// Cuts a byte stream into frame payloads. A declared length over maximumFrameSize stops the
// reader for good: the stream cannot be trusted past it.
class FrameReader {
public:
    enum class Status { NeedMore, Ready, TooLarge };

    void append(const QByteArray& bytes);
    // Ready: the next payload was moved into `payload`.
    Status next(QByteArray& payload);
    qsizetype buffered() const { return buffer_.size() - offset_; }

private:
    QByteArray buffer_;
    qsizetype offset_ = 0;
    bool failed_ = false;
};

} // namespace platform::peer

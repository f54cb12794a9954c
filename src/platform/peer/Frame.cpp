#include "platform/peer/Frame.h"

#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QtEndian>

namespace platform::peer {

namespace {

struct TypeName {
    Frame::Type type;
    QLatin1StringView name;
};

constexpr TypeName typeNames[] = {
    {Frame::Type::Hello, QLatin1StringView("hello")},
    {Frame::Type::Invite, QLatin1StringView("invite")},
    {Frame::Type::InviteReply, QLatin1StringView("invite-reply")},
    {Frame::Type::Data, QLatin1StringView("data")},
    {Frame::Type::ResourceBegin, QLatin1StringView("resource-begin")},
    {Frame::Type::ResourceChunk, QLatin1StringView("resource-chunk")},
    {Frame::Type::ResourceEnd, QLatin1StringView("resource-end")},
    {Frame::Type::ResourceDone, QLatin1StringView("resource-done")},
    {Frame::Type::ResourceAbort, QLatin1StringView("resource-abort")},
    {Frame::Type::Ping, QLatin1StringView("ping")},
    {Frame::Type::Pong, QLatin1StringView("pong")},
    {Frame::Type::Bye, QLatin1StringView("bye")},
};

QString key(const char* text) {
    return QString::fromLatin1(text);
}

// The one CBOR item of the payload, or nothing when it is malformed or followed by more bytes.
std::optional<QCborMap> singleMap(const QByteArray& payload) {
    QCborStreamReader reader(payload);
    if (!reader.isMap()) return std::nullopt;
    const QCborValue value = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != payload.size())
        return std::nullopt;
    if (!value.isMap()) return std::nullopt;
    return value.toMap();
}

bool text(const QCborMap& map, const char* name, qsizetype maximum, QString& out) {
    const QCborValue value = map.value(key(name));
    if (!value.isString()) return false;
    out = value.toString();
    return out.size() <= maximum;
}

bool integer(const QCborMap& map, const char* name, qint64 low, qint64 high, qint64& out) {
    const QCborValue value = map.value(key(name));
    if (!value.isInteger()) return false;
    out = value.toInteger();
    return out >= low && out <= high;
}

bool byteString(const QCborMap& map, const char* name, qsizetype maximum, QByteArray& out) {
    const QCborValue value = map.value(key(name));
    if (!value.isByteArray()) return false;
    out = value.toByteArray();
    return out.size() <= maximum;
}

constexpr qint64 maximumID = (qint64(1) << 53);
// A resource of more than 1 TiB is taken for a fault.
constexpr qint64 maximumResourceSize = qint64(1) << 40;

} // namespace

QByteArray Frame::encoded() const {
    QCborMap map;
    for (const TypeName& entry : typeNames)
        if (entry.type == type) map.insert(key("type"), QString(entry.name));
    switch (type) {
    case Type::Hello:
        map.insert(key("service"), service);
        map.insert(key("instance"), instance.toString(QUuid::WithoutBraces));
        map.insert(key("name"), name);
        break;
    case Type::Invite:
        map.insert(key("timeout"), timeoutMs);
        break;
    case Type::InviteReply:
        map.insert(key("accept"), accept);
        break;
    case Type::Data:
        map.insert(key("bytes"), bytes);
        break;
    case Type::ResourceBegin:
        map.insert(key("id"), id);
        map.insert(key("name"), name);
        map.insert(key("size"), size);
        break;
    case Type::ResourceChunk:
        map.insert(key("id"), id);
        map.insert(key("bytes"), bytes);
        break;
    case Type::ResourceEnd:
    case Type::ResourceDone:
        map.insert(key("id"), id);
        break;
    case Type::ResourceAbort:
        map.insert(key("id"), id);
        map.insert(key("reason"), reason);
        break;
    case Type::Ping:
    case Type::Pong:
    case Type::Bye:
        break;
    }
    const QByteArray body = map.toCborValue().toCbor();
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), out.data());
    out += body;
    return out;
}

std::optional<Frame> Frame::decode(const QByteArray& payload) {
    if (payload.size() > maximumFrameSize) return std::nullopt;
    const std::optional<QCborMap> map = singleMap(payload);
    if (!map) return std::nullopt;
    const QCborValue typeValue = map->value(key("type"));
    if (!typeValue.isString()) return std::nullopt;
    const QString typeText = typeValue.toString();
    Frame frame;
    bool known = false;
    for (const TypeName& entry : typeNames)
        if (typeText == entry.name) {
            frame.type = entry.type;
            known = true;
        }
    if (!known) return std::nullopt;
    bool ok = true;
    switch (frame.type) {
    case Type::Hello: {
        QString instance;
        ok = text(*map, "service", maximumNameLength, frame.service) &&
             text(*map, "instance", 64, instance) &&
             text(*map, "name", maximumNameLength, frame.name);
        frame.instance = QUuid::fromString(instance);
        ok = ok && !frame.instance.isNull();
        break;
    }
    case Type::Invite:
        ok = integer(*map, "timeout", 0, 24 * 3600 * 1000, frame.timeoutMs);
        break;
    case Type::InviteReply: {
        const QCborValue value = map->value(key("accept"));
        ok = value.isBool();
        frame.accept = value.toBool();
        break;
    }
    case Type::Data:
        ok = byteString(*map, "bytes", maximumFrameSize, frame.bytes);
        break;
    case Type::ResourceBegin:
        ok = integer(*map, "id", 0, maximumID, frame.id) &&
             text(*map, "name", maximumNameLength, frame.name) && !frame.name.isEmpty() &&
             integer(*map, "size", 0, maximumResourceSize, frame.size);
        break;
    case Type::ResourceChunk:
        ok = integer(*map, "id", 0, maximumID, frame.id) &&
             byteString(*map, "bytes", maximumChunkSize, frame.bytes);
        break;
    case Type::ResourceEnd:
    case Type::ResourceDone:
        ok = integer(*map, "id", 0, maximumID, frame.id);
        break;
    case Type::ResourceAbort:
        ok =
            integer(*map, "id", 0, maximumID, frame.id) && text(*map, "reason", 1024, frame.reason);
        break;
    case Type::Ping:
    case Type::Pong:
    case Type::Bye:
        break;
    }
    if (!ok) return std::nullopt;
    return frame;
}

void FrameReader::append(const QByteArray& bytes) {
    if (failed_) return;
    // Drop what was read before growing, so a long transfer keeps a small buffer.
    if (offset_ > 0 && offset_ >= buffer_.size() / 2) {
        buffer_.remove(0, offset_);
        offset_ = 0;
    }
    buffer_.append(bytes);
}

FrameReader::Status FrameReader::next(QByteArray& payload) {
    if (failed_) return Status::TooLarge;
    if (buffered() < 4) return Status::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + offset_);
    if (length > quint32(limit_)) {
        failed_ = true;
        buffer_.clear();
        offset_ = 0;
        return Status::TooLarge;
    }
    if (buffered() < 4 + qsizetype(length)) return Status::NeedMore;
    payload = buffer_.mid(offset_ + 4, length);
    offset_ += 4 + length;
    if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    }
    return Status::Ready;
}

} // namespace platform::peer

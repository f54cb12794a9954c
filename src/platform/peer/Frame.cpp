#include "platform/peer/Frame.h"

#include "platform/peer/CborReading.h"

#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QtEndian>

#include <array>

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

// The keys any frame type reads. Others are extra keys: walked over, never kept.
enum class Field { Type, Service, Instance, Name, Timeout, Accept, Bytes, ID, Size, Reason };

constexpr QLatin1StringView fieldNames[] = {
    QLatin1StringView("type"),   QLatin1StringView("service"), QLatin1StringView("instance"),
    QLatin1StringView("name"),   QLatin1StringView("timeout"), QLatin1StringView("accept"),
    QLatin1StringView("bytes"),  QLatin1StringView("id"),      QLatin1StringView("size"),
    QLatin1StringView("reason"),
};
constexpr int fieldCount = int(std::size(fieldNames));

// The fields of a frame's map, walked once within the item budget: texts and byte strings are
// read as they come (each at most once), other values are read only when the frame's type needs
// them, from where they start.
class Fields {
public:
    // Nothing when the payload is not one well-formed map within the limits, or repeats a field.
    static std::optional<Fields> scan(const QByteArray& payload) {
        Fields fields(payload);
        cbor::Budget budget;
        QCborStreamReader reader(payload);
        if (!reader.isMap() || !budget.take()) return std::nullopt;
        if (reader.isLengthKnown() && reader.length() > quint64(budget.items) / 2)
            return std::nullopt;
        if (!reader.enterContainer()) return std::nullopt;
        while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
            std::optional<int> field;
            if (reader.isString()) {
                const std::optional<QString> name = cbor::text(reader, budget, maximumFrameSize);
                if (!name || !budget.take()) return std::nullopt;
                for (int i = 0; i < fieldCount; ++i)
                    if (*name == fieldNames[i]) field = i;
            } else if (!cbor::skip(reader, budget, 1)) {
                return std::nullopt;
            }
            if (!field) {
                if (!cbor::skip(reader, budget, 1)) return std::nullopt;
                continue;
            }
            Value& value = fields.values_[*field];
            if (value.present) return std::nullopt;
            value.present = true;
            value.offset = reader.currentOffset();
            if (reader.isString()) {
                value.text = cbor::text(reader, budget, maximumFrameSize);
                if (!value.text || !budget.take()) return std::nullopt;
            } else if (reader.isByteArray()) {
                value.bytes = cbor::byteString(reader, budget, maximumFrameSize);
                if (!value.bytes || !budget.take()) return std::nullopt;
            } else if (!cbor::skip(reader, budget, 1)) {
                return std::nullopt;
            }
        }
        if (reader.lastError() != QCborError::NoError || !reader.leaveContainer() ||
            reader.currentOffset() != payload.size())
            return std::nullopt;
        return fields;
    }

    bool text(Field field, qsizetype maximum, QString& out) const {
        const std::optional<QString>& value = values_[int(field)].text;
        if (!value || value->size() > maximum) return false;
        out = *value;
        return true;
    }

    // An unsigned integer up to `high`.
    bool integer(Field field, qint64 high, qint64& out) const {
        QCborStreamReader reader = at(field);
        if (!reader.isUnsignedInteger() || reader.toUnsignedInteger() > quint64(high)) return false;
        out = qint64(reader.toUnsignedInteger());
        return true;
    }

    bool byteString(Field field, qsizetype maximum, QByteArray& out) const {
        const std::optional<QByteArray>& value = values_[int(field)].bytes;
        if (!value || value->size() > maximum) return false;
        out = *value;
        return true;
    }

    bool boolean(Field field, bool& out) const {
        QCborStreamReader reader = at(field);
        if (!reader.isBool()) return false;
        out = reader.toBool();
        return true;
    }

private:
    struct Value {
        bool present = false;
        qsizetype offset = 0;
        std::optional<QString> text;
        std::optional<QByteArray> bytes;
    };

    explicit Fields(const QByteArray& payload)
        : payload_(payload) {}

    // A reader standing at the field's value; at nothing (invalid) when the field is absent.
    QCborStreamReader at(Field field) const {
        const Value& value = values_[int(field)];
        if (!value.present) return QCborStreamReader();
        return QCborStreamReader(payload_.constData() + value.offset,
                                 payload_.size() - value.offset);
    }

    const QByteArray& payload_;
    std::array<Value, fieldCount> values_;
};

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
    std::optional<Fields> fields = Fields::scan(payload);
    if (!fields) return std::nullopt;
    QString typeText;
    if (!fields->text(Field::Type, 32, typeText)) return std::nullopt;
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
        ok = fields->text(Field::Service, maximumNameLength, frame.service) &&
             fields->text(Field::Instance, 64, instance) &&
             fields->text(Field::Name, maximumNameLength, frame.name);
        frame.instance = QUuid::fromString(instance);
        ok = ok && !frame.instance.isNull();
        break;
    }
    case Type::Invite:
        ok = fields->integer(Field::Timeout, 24 * 3600 * 1000, frame.timeoutMs);
        break;
    case Type::InviteReply:
        ok = fields->boolean(Field::Accept, frame.accept);
        break;
    case Type::Data:
        ok = fields->byteString(Field::Bytes, maximumFrameSize, frame.bytes);
        break;
    case Type::ResourceBegin:
        ok = fields->integer(Field::ID, maximumID, frame.id) &&
             fields->text(Field::Name, maximumNameLength, frame.name) && !frame.name.isEmpty() &&
             fields->integer(Field::Size, maximumResourceSize, frame.size);
        break;
    case Type::ResourceChunk:
        ok = fields->integer(Field::ID, maximumID, frame.id) &&
             fields->byteString(Field::Bytes, maximumChunkSize, frame.bytes);
        break;
    case Type::ResourceEnd:
    case Type::ResourceDone:
        ok = fields->integer(Field::ID, maximumID, frame.id);
        break;
    case Type::ResourceAbort:
        ok = fields->integer(Field::ID, maximumID, frame.id) &&
             fields->text(Field::Reason, 1024, frame.reason);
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

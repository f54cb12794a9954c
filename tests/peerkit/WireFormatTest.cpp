#include "platform/peer/Beacon.h"
#include "platform/peer/Frame.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

#include <gtest/gtest.h>

namespace {

using platform::peer::Beacon;
using platform::peer::Frame;
using platform::peer::FrameReader;

QByteArray payloadOf(const QCborMap& map) {
    return map.toCborValue().toCbor();
}

TEST(Frame, EveryTypeRoundTrips) {
    for (int type = 0; type <= int(Frame::Type::Bye); ++type) {
        Frame frame = Frame::of(Frame::Type(type));
        frame.service = QStringLiteral("lumetra-peer");
        frame.instance = QUuid::createUuid();
        frame.name = QStringLiteral("name");
        frame.timeoutMs = 30000;
        frame.accept = true;
        frame.bytes = "bytes";
        frame.id = 7;
        frame.size = 5;
        frame.reason = QStringLiteral("why");
        const QByteArray encoded = frame.encoded();
        const std::optional<Frame> decoded = Frame::decode(encoded.mid(4));
        ASSERT_TRUE(decoded) << type;
        EXPECT_EQ(decoded->encoded(), encoded) << type;
    }
}

TEST(Frame, RefusesWhatIsNotOneWellFormedFrame) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const struct {
        const char* name;
        QByteArray payload;
    } cases[] = {
        {"no type", payloadOf({{QStringLiteral("id"), 1}})},
        {"unknown type", payloadOf({{QStringLiteral("type"), QStringLiteral("zzz")}})},
        {"type not text", payloadOf({{QStringLiteral("type"), 3}})},
        {"array", QCborArray{QStringLiteral("ping")}.toCborValue().toCbor()},
        {"trailing bytes", payloadOf({{QStringLiteral("type"), QStringLiteral("ping")}}) + "x"},
        {"hello without instance", payloadOf({{QStringLiteral("type"), QStringLiteral("hello")},
                                              {QStringLiteral("service"), QStringLiteral("s")},
                                              {QStringLiteral("name"), QStringLiteral("n")}})},
        {"hello with a bad instance",
         payloadOf({{QStringLiteral("type"), QStringLiteral("hello")},
                    {QStringLiteral("service"), QStringLiteral("s")},
                    {QStringLiteral("instance"), QStringLiteral("not a uuid")},
                    {QStringLiteral("name"), QStringLiteral("n")}})},
        {"chunk over 64 KiB",
         payloadOf({{QStringLiteral("type"), QStringLiteral("resource-chunk")},
                    {QStringLiteral("id"), 1},
                    {QStringLiteral("bytes"), QByteArray(64 * 1024 + 1, 'x')}})},
        {"negative size", payloadOf({{QStringLiteral("type"), QStringLiteral("resource-begin")},
                                     {QStringLiteral("id"), 1},
                                     {QStringLiteral("name"), id},
                                     {QStringLiteral("size"), -1}})},
        {"empty resource name",
         payloadOf({{QStringLiteral("type"), QStringLiteral("resource-begin")},
                    {QStringLiteral("id"), 1},
                    {QStringLiteral("name"), QString()},
                    {QStringLiteral("size"), 1}})},
        {"reply not boolean", payloadOf({{QStringLiteral("type"), QStringLiteral("invite-reply")},
                                         {QStringLiteral("accept"), 1}})},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Frame::decode(c.payload)) << c.name;
}

TEST(FrameReader, CutsAStreamArrivingInPiecesAndStopsAtAnOversizedLength) {
    const QByteArray stream =
        Frame::of(Frame::Type::Ping).encoded() + Frame::of(Frame::Type::Pong).encoded();
    FrameReader reader;
    QList<Frame::Type> types;
    QByteArray payload;
    for (char byte : stream) {
        reader.append(QByteArray(1, byte));
        while (reader.next(payload) == FrameReader::Status::Ready)
            types << Frame::decode(payload)->type;
    }
    EXPECT_EQ(types, (QList<Frame::Type>{Frame::Type::Ping, Frame::Type::Pong}));
    EXPECT_EQ(reader.buffered(), 0);

    reader.append(QByteArray::fromHex("00100001")); // 1 MiB + 1
    EXPECT_EQ(reader.next(payload), FrameReader::Status::TooLarge);
    reader.append(Frame::of(Frame::Type::Ping).encoded());
    EXPECT_EQ(reader.next(payload), FrameReader::Status::TooLarge);
}

TEST(Beacon, ReadsOnlyWellFormedBeaconsOfAtMostOneKiB) {
    Beacon beacon;
    beacon.service = QStringLiteral("lumetra-peer");
    beacon.instance = QUuid::createUuid();
    beacon.name = QStringLiteral("Lumetra Mac 1234ABCD");
    beacon.port = 40000;
    beacon.info = QHash<QString, QString>{{QStringLiteral("deviceType"), QStringLiteral("Mac")}};
    const std::optional<Beacon> read = Beacon::decode(beacon.encoded());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->instance, beacon.instance);
    EXPECT_EQ(read->port, 40000);
    EXPECT_EQ(read->info, beacon.info);
    EXPECT_FALSE(read->bye);

    Beacon large = beacon;
    large.info->insert(QStringLiteral("padding"), QString(1000, u'x'));
    Beacon noPort = beacon;
    noPort.port = 0;
    QCborMap numberInfo = QCborValue::fromCbor(beacon.encoded()).toMap();
    numberInfo.insert(QStringLiteral("info"), QCborMap{{QStringLiteral("deviceType"), 1}});
    const struct {
        const char* name;
        QByteArray datagram;
    } cases[] = {
        {"over 1 KiB", large.encoded()},
        {"port 0", noPort.encoded()},
        {"information not text", numberInfo.toCborValue().toCbor()},
        {"trailing bytes", beacon.encoded() + "x"},
        {"random bytes", QByteArray::fromHex("a3ff00")},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Beacon::decode(c.datagram)) << c.name;
}

} // namespace

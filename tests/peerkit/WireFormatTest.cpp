/*
 * Pins down what the peer protocol's decoders accept and refuse. A frame is a CBOR map behind a
 * four-byte length; the reader cuts the stream into payloads without that length, and the frame
 * decoder takes one such payload. A beacon is a bare CBOR map that fills one datagram. Both
 * decoders return an empty optional for input they refuse, and pass over unknown keys whose
 * contents keep to the limits. Input that Qt's map type could not hold is written as raw bytes.
 */
#include "platform/peer/Beacon.h"
#include "platform/peer/Frame.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>

#include <gtest/gtest.h>

namespace {

using platform::peer::Beacon;
using platform::peer::Frame;
using platform::peer::FrameReader;

// Gives the payload alone, without the length that goes before it on the stream.
QByteArray payloadOf(const QCborMap& map) {
    return map.toCborValue().toCbor();
}

// {"type": "ping", "pad": <the item>}
QByteArray pingWith(const QByteArray& item) {
    // The item is appended as raw bytes, so a test can send counts and nesting of its own making.
    // The map's head, a2, announces the two pairs; fromHex skips the spaces.
    return QByteArray::fromHex("a2 6474797065 6470696e67 63706164") + item;
}

TEST(Frame, EveryTypeRoundTrips) {
    // Bye must stay the last type, or those after it go untested.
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
        // Comparing the encodings covers whatever fields this type puts on the wire, with no list
        // of them here.
        EXPECT_EQ(decoded->encoded(), encoded) << type;
    }
}

TEST(Frame, RefusesWhatIsNotOneWellFormedFrame) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The chunk is one byte over its limit, 65537 where 65536 is the most. The raw cases are
    // written by hand: a2 with the type key twice, which a QCborMap built from pairs would keep
    // once; b9ffff, which announces 65535 pairs and brings one; 9a000f4240, which announces
    // 1000000 items and brings them all, so it is the count that is refused. A head of 9f or 7f
    // gives no count and runs until ff, so there the 300 items or empty chunks have to be counted
    // as they are read.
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
        {"a field twice", QByteArray::fromHex("a26474797065647069 6e676474797065647069 6e67")},
        {"a map announcing more pairs than a frame may hold",
         QByteArray::fromHex("b9ffff6474797065647069 6e67")},
        {"an extra array announcing more items than a frame may hold",
         pingWith(QByteArray::fromHex("9a000f4240") + QByteArray(1000000, '\0'))},
        {"an extra array of unannounced length past the limit",
         pingWith("\x9f" + QByteArray(300, '\0') + "\xff")},
        {"extra items nested too deep", pingWith(QByteArray(9, '\x81') + '\0')},
        {"a text in more chunks than a frame may hold",
         pingWith("\x7f" + QByteArray(300, '\x60') + "\xff")},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Frame::decode(c.payload)) << c.name;
}

// Extra keys are not an error, whatever they hold within the limits, and texts may come in
// chunks.
TEST(Frame, PassesOverExtraKeysWithinTheLimits) {
    // {"type": "ping", "pad": [1, {"a": "b"}, 1("t"), "ab" in two chunks, h'00', [[[[[0]]]]]]}
    const QByteArray extras = QByteArray::fromHex("86 01 a161616162 c16174 7f61616162ff 4100") +
                              QByteArray(5, '\x81') + '\0';
    // The innermost 0 lies six arrays deep; the refused case above has nine.
    const std::optional<Frame> ping = Frame::decode(pingWith(extras));
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->type, Frame::Type::Ping);
    // A resource's end whose id comes after a key of another type.
    const std::optional<Frame> end = Frame::decode(
        QByteArray::fromHex("a3 01f5 6474797065 6c7265736f757263652d656e64 626964 07"));
    // The integer key 1 holds true and comes first; it is skipped without disturbing the id after
    // it.
    ASSERT_TRUE(end);
    EXPECT_EQ(end->id, 7);
    const std::optional<Frame> abort =
        Frame::decode(QByteArray::fromHex("a3 6474797065 6e7265736f757263652d61626f7274 626964 01 "
                                          "66726561736f6e 7f626e6f63206669626c65ff"));
    ASSERT_TRUE(abort);
    // The text comes as "no", " fi" and "le", which must be joined in that order.
    EXPECT_EQ(abort->reason, u"no file");
}

TEST(FrameReader, CutsAStreamArrivingInPiecesAndStopsAtAnOversizedLength) {
    const QByteArray stream =
        Frame::of(Frame::Type::Ping).encoded() + Frame::of(Frame::Type::Pong).encoded();
    FrameReader reader;
    QList<Frame::Type> types;
    QByteArray payload;
    // One byte at a time is the hardest split: the reader has to wait through part of a length and
    // part of a payload, and reports Ready only once a frame is whole.
    for (char byte : stream) {
        reader.append(QByteArray(1, byte));
        while (reader.next(payload) == FrameReader::Status::Ready)
            types << Frame::decode(payload)->type;
    }
    EXPECT_EQ(types, (QList<Frame::Type>{Frame::Type::Ping, Frame::Type::Pong}));
    EXPECT_EQ(reader.buffered(), 0);

    reader.append(QByteArray::fromHex("00100001")); // 1 MiB + 1
    // The length alone is enough to refuse: 00100001 is 1048577, and no byte of the payload has
    // arrived.
    EXPECT_EQ(reader.next(payload), FrameReader::Status::TooLarge);
    reader.append(Frame::of(Frame::Type::Ping).encoded());
    // The state lasts: past a refused length there is no telling where the next frame starts, so
    // even a good frame does not bring the reader back.
    EXPECT_EQ(reader.next(payload), FrameReader::Status::TooLarge);
}

TEST(Beacon, ReadsOnlyWellFormedBeaconsOfAtMostOneKiB) {
    Beacon beacon;
    beacon.service = QStringLiteral("lumetra-peer");
    beacon.instance = QUuid::createUuid();
    beacon.name = QStringLiteral("Lumetra Mac 1234ABCD");
    beacon.port = 40000;
    beacon.info = QHash<QString, QString>{{QStringLiteral("deviceType"), QStringLiteral("Mac")}};
    beacon.addresses = {QHostAddress(QStringLiteral("192.168.1.20")),
                        QHostAddress(QStringLiteral("10.0.0.7"))};
    const std::optional<Beacon> read = Beacon::decode(beacon.encoded());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->instance, beacon.instance);
    EXPECT_EQ(read->port, 40000);
    EXPECT_EQ(read->info, beacon.info);
    EXPECT_EQ(read->addresses, beacon.addresses);
    EXPECT_FALSE(read->bye);
    // An address that is not IPv4 text is left out; the beacon stands.
    QCborMap otherAddresses = QCborValue::fromCbor(beacon.encoded()).toMap();
    // insert() replaces the list already under this key. The first entry is a valid address but
    // IPv6, so it is left out like the one that is no address.
    otherAddresses.insert(QStringLiteral("addresses"),
                          QCborArray{QStringLiteral("fe80::1"), QStringLiteral("not an address"),
                                     QStringLiteral("10.0.0.7")});
    const std::optional<Beacon> some = Beacon::decode(otherAddresses.toCborValue().toCbor());
    ASSERT_TRUE(some);
    EXPECT_EQ(some->addresses, QList<QHostAddress>{QHostAddress(QStringLiteral("10.0.0.7"))});

    Beacon large = beacon;
    large.info->insert(QStringLiteral("padding"), QString(1000, u'x'));
    Beacon noPort = beacon;
    noPort.port = 0;
    QCborMap numberInfo = QCborValue::fromCbor(beacon.encoded()).toMap();
    numberInfo.insert(QStringLiteral("info"), QCborMap{{QStringLiteral("deviceType"), 1}});
    // A key this side does not know is skipped, within the limits of a frame's items.
    QCborMap future = QCborValue::fromCbor(beacon.encoded()).toMap();
    future.insert(QStringLiteral("future"), QCborArray{1, QCborMap{{2, 3}}});
    // Without this check, the nested case below could be refused for its unknown key rather than
    // its depth.
    ASSERT_TRUE(Beacon::decode(future.toCborValue().toCbor()));
    QCborValue deep = 1;
    // Twenty arrays around one number add only some twenty bytes, so it is the depth that is
    // refused and not the size.
    for (int depth = 0; depth < 20; ++depth)
        deep = QCborArray{deep};
    QCborMap nested = future;
    nested.insert(QStringLiteral("future"), deep);
    QByteArray repeated;
    {
        // Written pair by pair, because a QCborMap would keep only one of the two ports. The five
        // pairs announced have to match the list below.
        QCborStreamWriter writer(&repeated);
        writer.startMap(5);
        for (const auto& [key, value] :
             {std::pair<QString, QCborValue>{QStringLiteral("service"), beacon.service},
              {QStringLiteral("instance"), beacon.instance.toString(QUuid::WithoutBraces)},
              {QStringLiteral("name"), beacon.name},
              {QStringLiteral("port"), 40000},
              {QStringLiteral("port"), 40001}}) {
            writer.append(key);
            value.toCbor(writer);
        }
        writer.endMap();
    }
    const struct {
        const char* name;
        QByteArray datagram;
    } cases[] = {
        {"over 1 KiB", large.encoded()},
        {"port 0", noPort.encoded()},
        {"information not text", numberInfo.toCborValue().toCbor()},
        {"addresses not a list",
         [&] {
             QCborMap map = QCborValue::fromCbor(beacon.encoded()).toMap();
             map.insert(QStringLiteral("addresses"), QStringLiteral("10.0.0.7"));
             return map.toCborValue().toCbor();
         }()},
        {"more than 16 addresses",
         [&] {
             Beacon many = beacon;
             // Added to the two already there, these make 19, and the datagram still stays below 1
             // KiB, so it is the count that is refused.
             for (int i = 0; i < 17; ++i)
                 many.addresses << QHostAddress(quint32(0x0a000001 + i));
             return many.encoded();
         }()},
        {"nested past the depth limit", nested.toCborValue().toCbor()},
        {"a field twice", repeated},
        {"name over 255 units",
         [&] {
             Beacon longName = beacon;
             // One unit over the limit, with the whole datagram still below 1 KiB.
             longName.name = QString(256, u'x');
             return longName.encoded();
         }()},
        {"trailing bytes", beacon.encoded() + "x"},
        {"random bytes", QByteArray::fromHex("a3ff00")},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Beacon::decode(c.datagram)) << c.name;
}

} // namespace

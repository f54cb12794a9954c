// A session's byte stream, which comes from a peer: the bytes are cut into frames as they
// arrive in pieces (byte 0 picks the piece size), every frame is decoded, and each decoded
// frame must encode and decode again to itself. The payloads and the whole input also go to the
// missing-media message decoder, whose dictionaries must survive the same round trip.

#include "peerkit/MediaMessage.h"
#include "platform/peer/Frame.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using platform::peer::Frame;
using platform::peer::FrameReader;
namespace message = peerkit::mediamessage;

void fail(const char* what) {
    std::fprintf(stderr, "peer frames fuzz: %s\n", what);
    std::abort();
}

void checkFrame(const QByteArray& payload) {
    const std::optional<Frame> frame = Frame::decode(payload);
    if (!frame) return;
    const QByteArray encoded = frame->encoded();
    const std::optional<Frame> again = Frame::decode(encoded.mid(4));
    if (!again) fail("an encoded frame does not decode");
    if (again->encoded() != encoded) fail("a frame changed in a round trip");
}

void checkMessage(const QByteArray& data) {
    const auto decoded = message::decode(data);
    const auto* dictionary = std::get_if<message::Dictionary>(&decoded);
    if (!dictionary) return;
    const auto again = message::decode(message::encode(*dictionary));
    const auto* same = std::get_if<message::Dictionary>(&again);
    if (!same || *same != *dictionary) fail("a message changed in a round trip");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    checkMessage(stream);
    FrameReader reader;
    QByteArray payload;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        reader.append(stream.mid(at, piece));
        for (;;) {
            const FrameReader::Status status = reader.next(payload);
            if (status != FrameReader::Status::Ready) break;
            checkFrame(payload);
            checkMessage(payload);
        }
    }
    return 0;
}

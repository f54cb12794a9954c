/*
 * Reads and writes length-prefixed messages on two descriptors that it uses but never closes.
 * read() takes the header, then either the payload or, for an oversized frame, skips it; both go
 * through readExactly(), which hides short reads. Calls block until the whole frame has passed.
 */
#include "FrameChannel.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace nativehost {

FrameChannel::FrameChannel(int input, int output)
    : input_(input)
    , output_(output) {}

std::optional<FrameChannel::Frame> FrameChannel::read() {
    std::uint32_t length = 0;
    char header[sizeof length];
    if (!readExactly(header, sizeof header)) return std::nullopt;
    std::memcpy(&length, header, sizeof length);
    if (length > maximumLength) {
        // The refused bytes must still be consumed, or the next read() would take them for a
        // header.
        if (!skip(length)) return std::nullopt;
        return Frame{{}, true};
    }
    QByteArray payload(qsizetype(length), Qt::Uninitialized);
    if (!readExactly(payload.data(), length)) return std::nullopt;
    return Frame{payload, false};
}

bool FrameChannel::write(const QByteArray& payload) {
    const auto length = std::uint32_t(payload.size());
    QByteArray frame(reinterpret_cast<const char*>(&length), sizeof length);
    frame += payload;
    const char* data = frame.constData();
    std::size_t left = std::size_t(frame.size());
    while (left > 0) {
        // A pipe may accept only part of the frame, so the rest is offered again.
        const ssize_t written = ::write(output_, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        left -= std::size_t(written);
    }
    return true;
}

bool FrameChannel::readExactly(char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(input_, data, size);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the end of input.
        if (got <= 0) return false;
        data += got;
        size -= std::size_t(got);
    }
    return true;
}

bool FrameChannel::skip(std::uint32_t size) {
    char buffer[64 * 1024];
    // Discards through a fixed buffer, so the announced length never decides an allocation: 150000
    // bytes go as 65536, 65536 and 18928.
    while (size > 0) {
        const std::size_t piece = std::min<std::size_t>(size, sizeof buffer);
        if (!readExactly(buffer, piece)) return false;
        size -= std::uint32_t(piece);
    }
    return true;
}

} // namespace nativehost

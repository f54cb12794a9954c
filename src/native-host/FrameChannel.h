#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace nativehost {

// The browser's native-messaging framing over two file descriptors: each message is a
// 32-bit length in the machine's byte order followed by that many bytes of UTF-8 JSON.
class FrameChannel {
public:
    // Browsers send at most this much in one message; a longer frame is refused unread.
    static constexpr std::uint32_t maximumLength = 64u * 1024u * 1024u;

    struct Frame {
        QByteArray payload;
        bool refused = false; // longer than maximumLength; its bytes were skipped
    };

    FrameChannel(int input, int output);

    // The next frame, or absent at the end of the input (a frame cut short included).
    std::optional<Frame> read();
    bool write(const QByteArray& payload);

private:
    bool readExactly(char* data, std::size_t size);
    bool skip(std::uint32_t size);

    int input_;
    int output_;
};

} // namespace nativehost

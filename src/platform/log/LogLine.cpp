#include "platform/log/LogLine.h"

#include <QStringEncoder>

#include <cstring>

namespace platform {

namespace {

void appendEncoded(std::string& out, QStringView text) {
    // Qt's local 8-bit encoding on Unix is UTF-8, and toLocal8Bit encodes statelessly. Asked
    // for by that name, the system encoder builds a byte array per call on its way.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const size_t before = out.size();
    out.resize(before + size_t(encoder.requiredSpace(text.size())));
    char* const end = encoder.appendToBuffer(out.data() + before, text);
    out.resize(size_t(end - out.data()));
}

} // namespace

bool appendDefaultPatternLine(std::string& out, const char* category, const QString& text) {
    // Qt leaves its "default" category out of the line.
    const bool named = category && std::strcmp(category, "default") != 0;
    if (!named && text.isNull()) return false;
    if (named) {
        // The pattern reads the category name as Latin-1; its ASCII start (all of every
        // category here) goes as it is, at once.
        const char* at = category;
        while (*at && static_cast<unsigned char>(*at) < 0x80)
            ++at;
        out.append(category, size_t(at - category));
        for (; *at; ++at) {
            const auto byte = static_cast<unsigned char>(*at);
            if (byte < 0x80) {
                out.push_back(char(byte));
            } else {
                out.push_back(char(0xC0 | (byte >> 6)));
                out.push_back(char(0x80 | (byte & 0x3F)));
            }
        }
        out.append(": ");
    }
    appendEncoded(out, text);
    out.push_back('\n');
    return true;
}

void appendLine(std::string& out, const QString& formatted) {
    appendEncoded(out, formatted);
    out.push_back('\n');
}

} // namespace platform

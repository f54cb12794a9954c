#pragma once

#include <QString>

#include <future>
#include <optional>

namespace basekit {

// One notification for a topic of an ntfy server.
struct Ntfy {
    QString urlString; // the server's JSON publishing address
    QString topic;
    QString title;
    QString text;
    std::optional<QString> tag = std::nullopt; // an emoji short code or a label

    // Waits up to 10 seconds for the server; see postJSON for what it throws.
    std::future<void> post() const;
};

} // namespace basekit

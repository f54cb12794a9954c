#pragma once

#include "basekit/WebColor.h"

#include <QString>

#include <future>
#include <optional>

namespace basekit {

// One message for a Mattermost channel's incoming webhook.
struct Mattermost {
    QString webHook; // the full webhook address, a secret
    QString text;
    std::optional<QString> fallBack = std::nullopt;
    std::optional<WebColor> color = std::nullopt;
    std::optional<QString> userName = std::nullopt;
    std::optional<QString> icon = std::nullopt; // an emoji name

    // Waits up to 60 seconds for the server; see postJSON for what it throws.
    std::future<void> post() const;
};

} // namespace basekit

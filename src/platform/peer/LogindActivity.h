#pragma once

#include "platform/peer/ProcessActivity.h"

namespace platform::peer {

// An "idle" inhibitor lock of systemd-logind, held by the descriptor Inhibit returns and let go
// by closing it. Without a system bus or logind, a token that holds nothing.
class LogindActivity final : public ProcessActivity {
public:
    std::unique_ptr<Token> begin(const QString& reason) override;
};

} // namespace platform::peer

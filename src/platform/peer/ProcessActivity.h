#pragma once

#include <QString>

#include <memory>

namespace platform::peer {

// Keeps the computer from going idle while a peer is connected. begin() hands back a token that
// holds the activity until it is destroyed.
class ProcessActivity {
public:
    struct Token {
        virtual ~Token() = default;
    };

    virtual ~ProcessActivity() = default;
    virtual std::unique_ptr<Token> begin(const QString& reason) = 0;

    // The session manager's idle inhibitor over D-Bus; where there is none (a bare container,
    // CI) the token holds nothing.
    static std::shared_ptr<ProcessActivity> system();
};

} // namespace platform::peer

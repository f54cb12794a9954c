#pragma once

#include "platform/log/Logger.h"
#include "platform/peer/Clock.h"

#include <QString>

#include <chrono>
#include <concepts>
#include <memory>

namespace peerkit {

// The one budget of the log lines that other devices' traffic causes: beacons, invitations,
// frames, requests, files. Anyone on the network can send these, from as many identities as they
// like, so the budget is not kept per peer or per link: at most linesPerMinute such lines a
// minute in all. The lines past it are only counted, and when their minute ends one line says
// how many were left out (so does the budget's end). It keeps two counts and a time, whatever
// the traffic. Main thread only.
class OutsideTrafficLog {
public:
    static constexpr int linesPerMinute = 30;

    explicit OutsideTrafficLog(std::shared_ptr<platform::peer::Clock> clock);
    ~OutsideTrafficLog();
    OutsideTrafficLog(const OutsideTrafficLog&) = delete;
    OutsideTrafficLog& operator=(const OutsideTrafficLog&) = delete;

    // Writes the line when this minute has room for it; otherwise counts it as left out.
    // Answers whether it was written.
    bool write(const platform::Logger& logger, platform::LogLevel level,
               const platform::LogMessage& message) {
        return write(logger, level, [&] { return message; });
    }
    // The same, making the line only when it is written: a flood's lines left out cost nothing.
    template <std::invocable MakeMessage>
    bool write(const platform::Logger& logger, platform::LogLevel level, MakeMessage&& make) {
        if (!admit()) return false;
        logger.write(level, make());
        return true;
    }

private:
    // Takes a line into this minute, or counts it as left out.
    bool admit();
    void startMinute(std::chrono::milliseconds now);
    void reportLeftOut();

    std::shared_ptr<platform::peer::Clock> clock_;
    std::chrono::milliseconds minuteStart_;
    int written_ = 0;
    qint64 leftOut_ = 0;
    platform::peer::TaskHandle report_;
};

} // namespace peerkit

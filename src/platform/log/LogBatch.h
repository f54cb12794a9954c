#pragma once

#include "platform/log/Logger.h"

#include <atomic>

namespace platform {

// A run of like log lines whose number the user's data decides (one per paper, one per file):
// the first `named` are written, the rest only counted, and when the batch goes it writes one
// line more if any were left out: its `leftOut` text, their number and " more" ("Move to trash:
// 149990 more"). Any thread may add to it; a batch shared by queued work goes when the last of
// that work lets go of it.
class LogBatch {
public:
    static constexpr qint64 namedByDefault = 10;

    LogBatch(const Logger& logger, LogLevel level, LogMessage leftOut,
             qint64 named = namedByDefault)
        : logger_(logger)
        , level_(level)
        , leftOut_(std::move(leftOut))
        , named_(named) {}
    ~LogBatch();
    LogBatch(const LogBatch&) = delete;
    LogBatch& operator=(const LogBatch&) = delete;

    // Counts one item and writes the line `line()` makes when the item is among the first:
    // the line is made only then.
    template <class MakeLine> void add(MakeLine&& line) {
        if (count_.fetch_add(1, std::memory_order_relaxed) < named_)
            logger_.write(level_, std::forward<MakeLine>(line)());
    }

    qint64 count() const { return count_.load(std::memory_order_relaxed); }

private:
    const Logger& logger_;
    LogLevel level_;
    LogMessage leftOut_;
    qint64 named_;
    std::atomic<qint64> count_ = 0;
};

} // namespace platform

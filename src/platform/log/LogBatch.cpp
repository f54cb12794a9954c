/*
 * Ends a batch: 25 counted with 10 named leaves "15 more".
 */
#include "platform/log/LogBatch.h"

namespace platform {

LogBatch::~LogBatch() {
    if (const qint64 more = count() - named_; more > 0)
        logger_.write(level_, leftOut_ + more + " more");
}

} // namespace platform

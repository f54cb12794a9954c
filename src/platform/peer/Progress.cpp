/*
 * Holds a transfer's byte counts and its cancelled flag, and emits changed() only when a value
 * really differs, so a slot that writes the same value back starts no endless round of signals.
 */
#include "platform/peer/Progress.h"

namespace platform::peer {

Progress::Progress(qint64 totalUnitCount, QObject* parent)
    : QObject(parent)
    , total_(totalUnitCount) {}

double Progress::fractionCompleted() const {
    return total_ > 0 ? double(completed_) / double(total_) : 0.0;
}

void Progress::setTotalUnitCount(qint64 value) {
    if (value == total_) return;
    total_ = value;
    emit changed();
}

void Progress::setCompletedUnitCount(qint64 value) {
    if (value == completed_) return;
    completed_ = value;
    emit changed();
}

void Progress::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    emit changed();
}

} // namespace platform::peer

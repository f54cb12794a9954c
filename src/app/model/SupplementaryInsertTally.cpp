/*
 * Counts inserts per thread in the innermost open tally. Each tally remembers the one it replaced
 * and puts it back when destroyed, so tallies must end on their own thread, in reverse order of
 * creation.
 */
#include "app/model/SupplementaryInsertTally.h"

#include "storagekit/Loggers.h"

#include <QString>

namespace app {

namespace {

thread_local SupplementaryInsertTally* open = nullptr;

} // namespace

SupplementaryInsertTally::SupplementaryInsertTally()
    : outer_(open) {
    open = this;
}

SupplementaryInsertTally::~SupplementaryInsertTally() {
    open = outer_;
    if (count_ > 0)
        storagekit::log::coreData().log("Creating supplementary object via insert: " +
                                        platform::LogMessage(count_) + " objects");
}

bool SupplementaryInsertTally::count() {
    if (!open) return false;
    ++open->count_;
    return true;
}

} // namespace app

#pragma once

#include <QtGlobal>

namespace app {

// While one exists on its thread, inserting a paper logs no line for its supplementary object:
// the count of them is logged once when the tally goes (a restore inserts 100,000 papers).
class SupplementaryInsertTally {
public:
    SupplementaryInsertTally();
    ~SupplementaryInsertTally();
    SupplementaryInsertTally(const SupplementaryInsertTally&) = delete;
    SupplementaryInsertTally& operator=(const SupplementaryInsertTally&) = delete;

    // Counts one insert in the tally open on this thread; false when there is none.
    static bool count();

private:
    SupplementaryInsertTally* outer_;
    qint64 count_ = 0;
};

} // namespace app

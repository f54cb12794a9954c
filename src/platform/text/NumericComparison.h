#pragma once

#include <QStringView>

namespace platform {

// Orders texts as people read numbers in them: runs of ASCII digits compare by value ("a10"
// after "a9", "007" equal to "7"), everything else code unit by code unit, and a text that runs
// out first comes first. Answers a negative number, 0 or a positive number. Version
// comparisons build on it.
int compareNumerically(QStringView a, QStringView b);

} // namespace platform

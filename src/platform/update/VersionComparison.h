#pragma once

#include <QString>

namespace platform::update {

// Orders version strings the way people read them: runs of ASCII digits compare as numbers
// ("3.10" is newer than "3.9", "3.02" equals "3.2"), other runs as text, dots only separate.
// When one version runs out first, a following number makes the longer one newer ("3.0.1"
// after "3.0") and a following letter makes it older ("3.0b2" before "3.0").
// Answers a negative number, 0 or a positive number as a is older than, equal to or newer than b.
int compareVersions(const QString& a, const QString& b);

} // namespace platform::update

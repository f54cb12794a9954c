#pragma once

namespace platform::buildinfo {

// When the program was last built from changed sources: weekday, month, day, time and year
// ("Mon Jan 6 14:05:09 2025") in the local time of Pacific/Auckland; empty in a program that
// does not link the platform_build_date objects. The build writes it into a source file of its
// own, so a new date recompiles that one file and relinks only the programs that carry it.
extern const char* const buildDate;

} // namespace platform::buildinfo

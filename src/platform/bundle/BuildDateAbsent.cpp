#include "platform/bundle/BuildDate.h"

// The date of a program built without one (the tests and tools): empty, so the bundle falls back
// on the executable's file date. A program that links the platform_build_date objects defines
// the date itself, and the linker then never takes this file from the library; it must hold
// nothing else.
const char* const platform::buildinfo::buildDate = "";

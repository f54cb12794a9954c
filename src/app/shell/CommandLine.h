#pragma once

#include <cstdio>
#include <optional>

namespace app {

// Answers "--help" (or "-h") and "--version" (or "-v") on standard output before any window or
// display is needed. Gives the exit code when one of them was asked for, nothing otherwise: every
// other argument is a link for the application.
std::optional<int> answerInformationRequest(int argc, const char* const* argv, std::FILE* out);

} // namespace app

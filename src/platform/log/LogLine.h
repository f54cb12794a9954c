#pragma once

#include <QString>

#include <string>

namespace platform {

// The bytes one message prints as on stderr, line break included, appended to `out`. Qt's own
// formatting (qFormatLogMessage, then toLocal8Bit) builds three strings per line; a restore logs
// a quarter of a million lines, so the line Qt's default pattern makes,
// "%{if-category}%{category}: %{endif}%{message}", is written here straight into the bytes.
// Answers false, appending nothing, where that pattern makes nothing: a null message without a
// category of its own.
bool appendDefaultPatternLine(std::string& out, const char* category, const QString& text);

// A line formatted by another pattern, encoded as toLocal8Bit would.
void appendLine(std::string& out, const QString& formatted);

} // namespace platform

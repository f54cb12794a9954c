#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace citekit {

// A publication date as journal pages write it, read with twelve fixed patterns in order
// (en_US_POSIX, the process's time zone, strict, the whole text consumed). Day-first slash
// dates come first and are believed only when they lie at most one calendar month after the
// reference date; otherwise the month-first reading is tried. Two-digit years are read
// between 1970 and 2069.
std::optional<QDateTime> parseArticleDate(const QString& text, const QDateTime& reference);

// "a/b/c" gives "b/a/c" for the separator "/"; any other number of parts gives the text itself.
QString swappingFirstTwoComponents(const QString& text, const QString& separator);

// The middle of three space-separated parts cut to three characters: "7 Sept. 2021" gives
// "7 Sep 2021".
QString shortenedMonthName(const QString& text);

} // namespace citekit

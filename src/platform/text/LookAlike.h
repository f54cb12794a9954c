#pragma once

#include <QString>

namespace platform {

// A text as a reader takes it in at a glance: texts that read alike have one key. Each
// character that looks like another (Cyrillic "а" and Latin "a", "0" and "O") stands for the
// prototype they share (Unicode's confusable skeleton), case is folded, and only letters, marks
// and digits count: "Eve 1" and "(EVE) l" have one key. Keys are for comparing, never shown.
QString lookAlikeKey(const QString& text);

} // namespace platform

#pragma once

#include <QString>

#include <optional>

namespace app {

// The panel that names a JSON file to write, proposing a name; the chosen path, or nothing
// when the user cancels.
std::optional<QString> chooseJSONSaveFile(const QString& title, const QString& prompt,
                                          const QString& proposedName);

} // namespace app

#pragma once

#include <QString>

#include <functional>

class QIODevice;

namespace app {

// Writes a file through a QSaveFile: the body writes into the device, and only when it returns
// and every byte reached the disk does the new file replace the one at the path. A body that
// throws, a device that fails and a target that cannot be made (a folder that is missing or a
// file) leave whatever was at the path as it was, and throw (ExchangeError, or the body's own).
void writeFileAtomically(const QString& path, const std::function<void(QIODevice& device)>& body);

} // namespace app

#include "platform/peer/FreeSpace.h"

#include <QStorageInfo>

namespace platform::peer {

bool hasRoomFor(const QString& folder, qint64 size) {
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady() || size < 0) return false;
    return storage.bytesAvailable() - freeSpaceMargin >= size;
}

} // namespace platform::peer

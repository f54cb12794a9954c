#pragma once

#include <QString>

namespace platform {

// The one writer's claim on a store file: an exclusive flock on "<store>.lock" beside it, held
// for as long as this object lives. The kernel lets go when the process ends, however it ends,
// so a crash or a kill never leaves the store claimed; the lock file itself stays and is reused.
// A second claim fails, whether it comes from another process or from this one. Processes the
// holder starts do not inherit the claim.
class StoreLock {
public:
    // Throws StoreError: Locked when another holder has the store (the message names its process),
    // CannotOpen when the lock file cannot be made.
    explicit StoreLock(const QString& storePath);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    static QString lockPath(const QString& storePath) {
        return storePath + QStringLiteral(".lock");
    }

private:
    int descriptor_ = -1;
};

} // namespace platform

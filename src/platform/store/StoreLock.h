#pragma once

#include <QString>

namespace platform {

// The one writer's claim on a store file: an exclusive flock on the file itself, held for as
// long as this object lives. Every name of one file (a symbolic link, a hard link) is one claim,
// and no file beside it can be removed to get round it. The kernel lets go when the process
// ends, however it ends, so a crash or a kill never leaves the store claimed. A second claim
// fails, whether it comes from another process or from this one. Processes the holder starts do
// not inherit the claim.
//
// An flock belongs to the open file description, not to the process: SQLite's own fcntl locks on
// the same file neither meet it nor end it. But closing any descriptor of a file ends the
// process's fcntl locks on it, so the claim's descriptor is closed only after the store's
// connections are.
class StoreLock {
public:
    enum class File {
        Existing, // a regular file must be there (through any symbolic link)
        Scratch,  // a file a new store is made in: made when missing, emptied once claimed
    };

    // Throws StoreError: Locked when another holder has the file (the message names its
    // process), CannotOpen when it cannot be opened or is not a regular file.
    StoreLock(const QString& path, File file);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int descriptor_ = -1;
};

} // namespace platform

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
// connections are, and an attempt on a file this process already claims opens no descriptor of
// it: it is refused as Locked from the claims this process holds.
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

    enum class Presence {
        Here,        // the path names the claimed file
        Gone,        // the path names another file (a rename over it) or none
        Overwritten, // the claimed file, written by another program (a copy over it): told by
                     // the writer's own connection, which knows its own writes
                     // (SqliteDatabase::isWrittenOver), never by presence()
        Unknown,     // the file system did not answer (a network home timing out): ask again
    };
    // What the path (through any symbolic link) names now.
    Presence presence(const QString& path) const;
    // The claimed file.
    quint64 device() const { return device_; }
    quint64 inode() const { return inode_; }

    // The refusal of a file with more than one name (hard link): SQLite keeps a file's log beside
    // the name it was opened by, so each name could have a log of its own.
    [[noreturn]] static void refuseNames(const QString& path, quint64 names);

private:
    int descriptor_ = -1;
    quint64 device_ = 0;
    quint64 inode_ = 0;
};

} // namespace platform

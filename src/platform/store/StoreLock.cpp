#include "platform/store/StoreLock.h"

#include "platform/store/StoreError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The process holding an flock on the file, as the kernel lists it in /proc/locks ("1: FLOCK
// ADVISORY WRITE <pid> <major>:<minor>:<inode> 0 EOF"); nothing when it is not listed.
QString holderOf(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return {};
    const QByteArray file = QByteArray::number(major(status.st_dev), 16).rightJustified(2, '0') +
                            ':' +
                            QByteArray::number(minor(status.st_dev), 16).rightJustified(2, '0') +
                            ':' + QByteArray::number(quint64(status.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return {};
    // Read whole: a file of /proc has no size, so it never looks unfinished to atEnd().
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == file)
            return QString::fromLatin1(fields[4]);
    }
    return {};
}

StoreError lockedError(const QString& path, const QString& holder) {
    return StoreError(
        StoreError::Code::Locked,
        QStringLiteral("The library at %1 is in use by another program%2. "
                       "Nothing was changed.")
            .arg(path, holder.isEmpty() ? QString() : QStringLiteral(" (process %1)").arg(holder)));
}

using FileKey = std::pair<quint64, quint64>; // device, inode

FileKey keyOf(const struct stat& status) {
    return {quint64(status.st_dev), quint64(status.st_ino)};
}

// The files this process claims, each with the descriptors that attempts racing its claim
// opened: those are closed only with the claim, so they never end the process's fcntl locks.
struct Claims {
    std::mutex mutex;
    std::map<FileKey, std::vector<int>> held;
};

Claims& claims() {
    static Claims shared;
    return shared;
}

} // namespace

StoreLock::StoreLock(const QString& path, File file) {
    const QByteArray name = QFile::encodeName(path);
    // A file claimed here already is refused before a descriptor of it is opened: closing that
    // one would end SQLite's own locks on it in this process.
    struct stat status {};
    if (::stat(name.constData(), &status) == 0) {
        std::lock_guard guard(claims().mutex);
        if (claims().held.count(keyOf(status)))
            throw lockedError(path, QString::number(::getpid()));
    }
    // Never blocks on a FIFO or a device; a scratch file is never reached through a link.
    const int flags = file == File::Existing
                          ? O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY
                          : O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
    const int descriptor = ::open(name.constData(), flags, 0600);
    if (descriptor < 0)
        throw StoreError(
            StoreError::Code::CannotOpen,
            QStringLiteral("Cannot open the store at %1: %2").arg(path, systemError(errno)));
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw StoreError(StoreError::Code::CannotOpen,
                         QStringLiteral("Cannot open the store at %1: not a regular file; it was "
                                        "left as it is")
                             .arg(path));
    }
    std::lock_guard guard(claims().mutex);
    const FileKey key = keyOf(status);
    if (const auto claimed = claims().held.find(key); claimed != claims().held.end()) {
        // Renamed into place since the look above: kept open until that claim ends.
        claimed->second.push_back(descriptor);
        throw lockedError(path, QString::number(::getpid()));
    }
    const auto fail = [descriptor](StoreError error) {
        ::close(descriptor);
        return error;
    };
    int result = 0;
    do
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK)
            throw fail(StoreError(StoreError::Code::CannotOpen,
                                  QStringLiteral("Cannot open the store at %1: cannot lock it: %2")
                                      .arg(path, systemError(error))));
        throw fail(lockedError(path, holderOf(descriptor)));
    }
    // SQLite keeps a file's log beside the name it was opened by: written under two names, a
    // file loses what one name's log held at a crash, and that log later overwrites newer pages.
    if (file == File::Existing && status.st_nlink > 1) {
        ::close(descriptor);
        refuseNames(path, quint64(status.st_nlink));
    }
    // A scratch file left by an attempt that ended half-way is started again.
    if (file == File::Scratch && ::ftruncate(descriptor, 0) != 0)
        throw fail(StoreError(
            StoreError::Code::CannotOpen,
            QStringLiteral("Cannot make the store at %1: %2").arg(path, systemError(errno))));
    claims().held[key];
    descriptor_ = descriptor;
    device_ = key.first;
    inode_ = key.second;
}

StoreLock::~StoreLock() {
    std::lock_guard guard(claims().mutex);
    if (const auto claimed = claims().held.find({device_, inode_});
        claimed != claims().held.end()) {
        for (const int spare : claimed->second)
            ::close(spare);
        claims().held.erase(claimed);
    }
    ::close(descriptor_);
}

StoreLock::Presence StoreLock::presence(const QString& path) const {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Presence::Gone : Presence::Unknown;
    return keyOf(status) == FileKey(device_, inode_) ? Presence::Here : Presence::Gone;
}

void StoreLock::refuseNames(const QString& path, quint64 names) {
    throw StoreError(StoreError::Code::CannotOpen,
                     QStringLiteral("Cannot open the store at %1: the file has %2 names (hard "
                                    "links), and a library is used under one name only. "
                                    "Remove the other names and try again; nothing was "
                                    "changed.")
                         .arg(path)
                         .arg(names));
}

} // namespace platform

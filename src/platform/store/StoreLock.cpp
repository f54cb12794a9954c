#include "platform/store/StoreLock.h"

#include "platform/store/StoreError.h"

#include <QFile>

#include <cerrno>
#include <cstring>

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

} // namespace

StoreLock::StoreLock(const QString& path, File file) {
    // Never blocks on a FIFO or a device; a scratch file is never reached through a link.
    const int flags = file == File::Existing
                          ? O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY
                          : O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
    descriptor_ = ::open(QFile::encodeName(path).constData(), flags, 0600);
    if (descriptor_ < 0)
        throw StoreError(
            StoreError::Code::CannotOpen,
            QStringLiteral("Cannot open the store at %1: %2").arg(path, systemError(errno)));
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor_);
        descriptor_ = -1;
        throw StoreError(StoreError::Code::CannotOpen,
                         QStringLiteral("Cannot open the store at %1: not a regular file; it was "
                                        "left as it is")
                             .arg(path));
    }
    int result = 0;
    do
        result = ::flock(descriptor_, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        const QString holder = error == EWOULDBLOCK ? holderOf(descriptor_) : QString();
        ::close(descriptor_);
        descriptor_ = -1;
        if (error != EWOULDBLOCK)
            throw StoreError(StoreError::Code::CannotOpen,
                             QStringLiteral("Cannot open the store at %1: cannot lock it: %2")
                                 .arg(path, systemError(error)));
        throw StoreError(StoreError::Code::Locked,
                         QStringLiteral("The library at %1 is in use by another program%2. "
                                        "Nothing was changed.")
                             .arg(path, holder.isEmpty()
                                            ? QString()
                                            : QStringLiteral(" (process %1)").arg(holder)));
    }
    // SQLite keeps a file's log beside the name it was opened by: written under two names, a
    // file loses what one name's log held at a crash, and that log later overwrites newer pages.
    if (file == File::Existing && ::fstat(descriptor_, &status) == 0 && status.st_nlink > 1) {
        ::close(descriptor_);
        descriptor_ = -1;
        throw StoreError(StoreError::Code::CannotOpen,
                         QStringLiteral("Cannot open the store at %1: the file has %2 names (hard "
                                        "links), and a library is written under one name only. "
                                        "Remove the other names and try again; nothing was "
                                        "changed.")
                             .arg(path)
                             .arg(quint64(status.st_nlink)));
    }
    // A scratch file left by an attempt that ended half-way is started again.
    if (file == File::Scratch && ::ftruncate(descriptor_, 0) != 0) {
        const int error = errno;
        ::close(descriptor_);
        descriptor_ = -1;
        throw StoreError(
            StoreError::Code::CannotOpen,
            QStringLiteral("Cannot make the store at %1: %2").arg(path, systemError(error)));
    }
}

StoreLock::~StoreLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

} // namespace platform

#include "platform/store/StoreLock.h"

#include "platform/store/StoreError.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The holder's process ID as it wrote it, or nothing when the file holds something else.
QString holderOf(int descriptor) {
    char text[24] = {};
    const ssize_t read = ::pread(descriptor, text, sizeof text - 1, 0);
    const QString holder = QString::fromLatin1(text, read > 0 ? int(read) : 0).trimmed();
    bool isNumber = false;
    holder.toLongLong(&isNumber);
    return isNumber ? holder : QString();
}

} // namespace

StoreLock::StoreLock(const QString& storePath) {
    const QString path = lockPath(storePath);
    descriptor_ = ::open(QFile::encodeName(path).constData(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ < 0)
        throw StoreError(StoreError::Code::CannotOpen,
                         QStringLiteral("Cannot open the store at %1: cannot make its lock file "
                                        "%2: %3")
                             .arg(storePath, path, systemError(errno)));
    int result = 0;
    do
        result = ::flock(descriptor_, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        const QString holder = holderOf(descriptor_);
        ::close(descriptor_);
        descriptor_ = -1;
        if (error != EWOULDBLOCK)
            throw StoreError(StoreError::Code::CannotOpen,
                             QStringLiteral("Cannot open the store at %1: cannot lock %2: %3")
                                 .arg(storePath, path, systemError(error)));
        throw StoreError(StoreError::Code::Locked,
                         QStringLiteral("The library at %1 is in use by another program%2. "
                                        "Nothing was changed.")
                             .arg(storePath, holder.isEmpty()
                                                 ? QString()
                                                 : QStringLiteral(" (process %1)").arg(holder)));
    }
    // Whoever finds the store claimed can name the holder; a failed write loses only that.
    const QByteArray holder = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(descriptor_, 0) == 0) {
        [[maybe_unused]] const ssize_t written =
            ::pwrite(descriptor_, holder.constData(), size_t(holder.size()), 0);
    }
}

StoreLock::~StoreLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

} // namespace platform

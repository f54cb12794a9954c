#include "basekit/FileDescriptor.h"

#include "basekit/FileError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace basekit {

std::error_code lastSystemError() {
    return std::error_code(errno, std::generic_category());
}

FileDescriptor::FileDescriptor(const QString& path, int flags, mode_t mode)
    : path_(path)
    , descriptor_(::open(QFile::encodeName(path).constData(), flags, mode)) {
    if (descriptor_ < 0) throw FileError(path_, lastSystemError());
}

FileDescriptor::~FileDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void FileDescriptor::writeAll(const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(descriptor_, bytes.constData() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FileError(path_, lastSystemError());
        written += n;
    }
}

void FileDescriptor::close() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    // Linux frees the descriptor even when close fails, so it is never closed twice; an
    // interruption loses nothing.
    if (descriptor >= 0 && ::close(descriptor) != 0 && errno != EINTR)
        throw FileError(path_, lastSystemError());
}

void FileDescriptor::createFile(const QString& path, int flags, mode_t mode,
                                const QByteArray& bytes) {
    FileDescriptor file(path, flags, mode);
    try {
        file.writeAll(bytes);
        file.close();
    } catch (const FileError&) {
        ::unlink(QFile::encodeName(path).constData());
        throw;
    }
}

} // namespace basekit

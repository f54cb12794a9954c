#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <system_error>

namespace basekit {

// An open file descriptor that closes itself when it goes, so no error path leaks it. A writer
// calls close() itself: a file system may report a failed write only there.
class FileDescriptor {
public:
    // open(2) with the flags and mode; throws FileError.
    FileDescriptor(const QString& path, int flags, mode_t mode = 0);
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int descriptor() const { return descriptor_; }
    const QString& path() const { return path_; }

    // Writes every byte, going on after interruptions and short writes; throws FileError.
    void writeAll(const QByteArray& bytes);
    // Closes now; throws FileError when the system reports a failure.
    void close();

    // Opens the path with the flags (O_CREAT among them) and mode, writes the bytes and closes.
    // A file the write or the close fails on is removed again; one that could not be opened is
    // left alone. Throws FileError.
    static void createFile(const QString& path, int flags, mode_t mode, const QByteArray& bytes);

private:
    QString path_;
    int descriptor_;
};

// The error of the last failed system call.
std::error_code lastSystemError();

} // namespace basekit

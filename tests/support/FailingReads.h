#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "WrappingVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace testsupport {

// A VFS over the default one whose reads of one page of one file fail with an OS error (EIO by
// default) while an object of this class lives, as on a network or FUSE home whose server stopped
// answering. It answers as the default VFS does: EIO as SQLITE_IOERR_CORRUPTFS (which SQLite
// reports as damage), any other error as SQLITE_IOERR_READ, the error kept as the file's last.
// Passes everything through while nothing is armed (see WrappingVfs for when to install it).
// Only connections opened while armed are watched.
class FailingReads : public WrappingVfs<FailingReads> {
public:
    FailingReads(const QString& path, qint64 offset, int error = EIO) {
        install();
        file_ = QFile::encodeName(QFileInfo(path).canonicalFilePath());
        error_ = error;
        offset_ = offset;
    }
    ~FailingReads() {
        offset_ = -1;
        file_.clear();
    }
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    static void install() { WrappingVfs::install("failing-reads"); }

    static int failures() { return failures_; }

private:
    friend class WrappingVfs<FailingReads>;
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        bool watched;
        int lastError;
    };

    static void opening(File& opened, const char* name, int flags) {
        opened.watched = name && (flags & SQLITE_OPEN_MAIN_DB) && offset_ >= 0 && file_ == name;
        opened.lastError = 0;
    }
    static int read(sqlite3_file* handle, void* data, int size, sqlite3_int64 offset) {
        if (file(handle).watched && offset == offset_) {
            ++failures_;
            file(handle).lastError = error_;
            return error_ == EIO ? SQLITE_IOERR_CORRUPTFS : SQLITE_IOERR_READ;
        }
        return WrappingVfs::read(handle, data, size, offset);
    }
    static int fileControl(sqlite3_file* handle, int operation, void* argument) {
        if (operation == SQLITE_FCNTL_LAST_ERRNO && file(handle).lastError != 0) {
            *static_cast<int*>(argument) = file(handle).lastError;
            return SQLITE_OK;
        }
        return WrappingVfs::fileControl(handle, operation, argument);
    }

    static inline QByteArray file_;
    static inline std::atomic<qint64> offset_ = -1;
    static inline std::atomic<int> error_ = EIO;
    static inline std::atomic<int> failures_ = 0;
};

} // namespace testsupport

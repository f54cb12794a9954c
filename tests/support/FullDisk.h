#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "WrappingVfs.h"

#include <sqlite3.h>

#include <mutex>

namespace testsupport {

// A VFS over the default one under which no write reaches one database file while an object of
// this class lives, as on a disk without room: SQLite is answered SQLITE_FULL. Every other file
// (the file's log among them) is written as before. Passes everything through while nothing is
// armed (see WrappingVfs for when to install it).
class FullDisk : public WrappingVfs<FullDisk> {
public:
    explicit FullDisk(const QString& path) {
        install();
        std::lock_guard lock(mutex_);
        file_ = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    }
    ~FullDisk() {
        std::lock_guard lock(mutex_);
        file_.clear();
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    static void install() { WrappingVfs::install("full-disk"); }

private:
    friend class WrappingVfs<FullDisk>;
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        const char* name; // a database file's, kept by SQLite until it is closed; else null
    };

    static void opening(File& opened, const char* name, int flags) {
        opened.name = flags & SQLITE_OPEN_MAIN_DB ? name : nullptr;
    }
    static int write(sqlite3_file* handle, const void* data, int size, sqlite3_int64 offset) {
        if (const char* name = file(handle).name) {
            std::lock_guard lock(mutex_);
            if (!file_.isEmpty() && file_ == name) return SQLITE_FULL;
        }
        return WrappingVfs::write(handle, data, size, offset);
    }

    static inline std::mutex mutex_;
    static inline QByteArray file_;
};

} // namespace testsupport

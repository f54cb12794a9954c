#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "WrappingVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace testsupport {

// A VFS over the default one that does something once, at one moment of SQLite's use of one
// file, as another program acting at that very instant would: just before the file is opened
// for writing, just before its nth read or write, or just after its nth write (counted from the
// arming, on every connection). Passes everything through while nothing is armed (see WrappingVfs
// for when to install it).
class FileMoment : public WrappingVfs<FileMoment> {
public:
    enum class Moment { BeforeOpenForWriting, BeforeRead, BeforeWrite, AfterWrite };

    FileMoment(const QString& path, Moment moment, int nth, std::function<void()> action) {
        install();
        std::lock_guard lock(mutex_);
        // As SQLite names it: the folder's links resolved (the file itself may not exist yet).
        file_ = QFile::encodeName(QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() +
                                  u'/' + QFileInfo(path).fileName());
        moment_ = moment;
        left_ = nth;
        action_ = std::move(action);
        happened_ = false;
    }
    ~FileMoment() {
        std::lock_guard lock(mutex_);
        left_ = 0;
        action_ = nullptr;
    }
    FileMoment(const FileMoment&) = delete;
    FileMoment& operator=(const FileMoment&) = delete;

    bool happened() const { return happened_; }

    static void install() { WrappingVfs::install("file-moment"); }

private:
    friend class WrappingVfs<FileMoment>;
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        const char* name; // SQLite keeps it until the file is closed
    };

    // Runs the action when this is its moment of its file.
    static void reach(Moment moment, const char* name) {
        std::function<void()> action;
        {
            std::lock_guard lock(mutex_);
            if (left_ == 0 || moment != moment_ || !name || file_ != name || --left_ > 0) return;
            action = std::move(action_);
        }
        action();
        happened_ = true;
    }

    static void opening(File& opened, const char* name, int flags) {
        opened.name = name;
        if ((flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_READWRITE))
            reach(Moment::BeforeOpenForWriting, name);
    }
    static int read(sqlite3_file* handle, void* data, int size, sqlite3_int64 offset) {
        reach(Moment::BeforeRead, file(handle).name);
        return WrappingVfs::read(handle, data, size, offset);
    }
    static int write(sqlite3_file* handle, const void* data, int size, sqlite3_int64 offset) {
        reach(Moment::BeforeWrite, file(handle).name);
        const int result = WrappingVfs::write(handle, data, size, offset);
        reach(Moment::AfterWrite, file(handle).name);
        return result;
    }

    static inline std::mutex mutex_;
    static inline QByteArray file_;
    static inline Moment moment_ = Moment::BeforeRead;
    static inline int left_ = 0;
    static inline std::function<void()> action_;
    static inline std::atomic<bool> happened_ = false;
};

} // namespace testsupport

#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace testsupport {

// A VFS over the default one that does something once, at one moment of SQLite's use of one
// file, as another program acting at that very instant would: just before the file is opened
// for writing, just before its nth read or write, or just after its nth write (counted from the
// arming, on every connection). Installed once as the default VFS, passing everything through while
// nothing is armed: a test binary whose store connections must meet it (the store's VFSs wrap
// the default found at their first use) installs it before any store opens.
class FileMoment {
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

    static void install() {
        static std::once_flag once;
        std::call_once(once, [] {
            real_ = sqlite3_vfs_find(nullptr);
            vfs_ = *real_;
            vfs_.zName = "file-moment";
            vfs_.szOsFile = int(sizeof(File)) + real_->szOsFile;
            vfs_.xOpen = open;
            vfs_.pNext = nullptr;
            sqlite3_vfs_register(&vfs_, 1);
        });
    }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        const char* name; // SQLite keeps it until the file is closed
    };
    static File& file(sqlite3_file* handle) { return *reinterpret_cast<File*>(handle); }
    static const sqlite3_io_methods& real(sqlite3_file* handle) {
        return *file(handle).real->pMethods;
    }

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

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* handle, int flags, int* out) {
        File& opened = file(handle);
        opened.real = reinterpret_cast<sqlite3_file*>(&opened + 1);
        opened.name = name;
        if ((flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_READWRITE))
            reach(Moment::BeforeOpenForWriting, name);
        const int result = real_->xOpen(real_, name, opened.real, flags, out);
        opened.base.pMethods = opened.real->pMethods ? &methods : nullptr;
        return result;
    }
    static int read(sqlite3_file* handle, void* data, int size, sqlite3_int64 offset) {
        reach(Moment::BeforeRead, file(handle).name);
        return real(handle).xRead(file(handle).real, data, size, offset);
    }
    static int write(sqlite3_file* handle, const void* data, int size, sqlite3_int64 offset) {
        reach(Moment::BeforeWrite, file(handle).name);
        const int result = real(handle).xWrite(file(handle).real, data, size, offset);
        reach(Moment::AfterWrite, file(handle).name);
        return result;
    }

    static inline sqlite3_vfs vfs_{};
    static inline sqlite3_vfs* real_ = nullptr;
    static inline std::mutex mutex_;
    static inline QByteArray file_;
    static inline Moment moment_ = Moment::BeforeRead;
    static inline int left_ = 0;
    static inline std::function<void()> action_;
    static inline std::atomic<bool> happened_ = false;
    static const sqlite3_io_methods methods;
};

// Every other method passes through.
inline const sqlite3_io_methods FileMoment::methods = {
    3,
    [](sqlite3_file* h) { return real(h).xClose(file(h).real); },
    read,
    write,
    [](sqlite3_file* h, sqlite3_int64 s) { return real(h).xTruncate(file(h).real, s); },
    [](sqlite3_file* h, int f) { return real(h).xSync(file(h).real, f); },
    [](sqlite3_file* h, sqlite3_int64* s) { return real(h).xFileSize(file(h).real, s); },
    [](sqlite3_file* h, int l) { return real(h).xLock(file(h).real, l); },
    [](sqlite3_file* h, int l) { return real(h).xUnlock(file(h).real, l); },
    [](sqlite3_file* h, int* r) { return real(h).xCheckReservedLock(file(h).real, r); },
    [](sqlite3_file* h, int o, void* a) { return real(h).xFileControl(file(h).real, o, a); },
    [](sqlite3_file* h) { return real(h).xSectorSize(file(h).real); },
    [](sqlite3_file* h) { return real(h).xDeviceCharacteristics(file(h).real); },
    [](sqlite3_file* h, int r, int s, int e, void volatile** m) {
        return real(h).xShmMap(file(h).real, r, s, e, m);
    },
    [](sqlite3_file* h, int o, int n, int f) { return real(h).xShmLock(file(h).real, o, n, f); },
    [](sqlite3_file* h) { real(h).xShmBarrier(file(h).real); },
    [](sqlite3_file* h, int d) { return real(h).xShmUnmap(file(h).real, d); },
    [](sqlite3_file* h, sqlite3_int64 o, int s, void** p) {
        return real(h).xFetch(file(h).real, o, s, p);
    },
    [](sqlite3_file* h, sqlite3_int64 o, void* p) { return real(h).xUnfetch(file(h).real, o, p); },
};

} // namespace testsupport

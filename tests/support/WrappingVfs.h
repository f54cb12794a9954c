#pragma once

#include <sqlite3.h>

#include <mutex>

namespace testsupport {

// The frame of a test VFS over the default one, installed once as the default: each file wraps
// the default's, and every method passes through unless `Shim` takes it over. `Shim` derives
// from WrappingVfs<Shim> and gives its `File` (beginning with `base` and `real`), `opening`
// (called as each file opens, before the default VFS opens it) and any of `read`, `write` and
// `fileControl` it takes over. The store's VFSs wrap the default found at their first use, so a
// test binary whose store connections must meet the shim installs it before any store opens.
template <class Shim>
class WrappingVfs {
public:
    static void install(const char* name) {
        static std::once_flag once;
        std::call_once(once, [name] {
            real_ = sqlite3_vfs_find(nullptr);
            vfs_ = *real_;
            vfs_.zName = name;
            vfs_.szOsFile = int(sizeof(typename Shim::File)) + real_->szOsFile;
            vfs_.xOpen = open;
            vfs_.pNext = nullptr;
            sqlite3_vfs_register(&vfs_, 1);
        });
    }

protected:
    // A template only so that it names Shim's File once Shim is complete.
    template <class S = Shim>
    static typename S::File& file(sqlite3_file* handle) {
        return *reinterpret_cast<typename S::File*>(handle);
    }
    static const sqlite3_io_methods& real(sqlite3_file* handle) {
        return *file(handle).real->pMethods;
    }

    static int read(sqlite3_file* h, void* data, int size, sqlite3_int64 offset) {
        return real(h).xRead(file(h).real, data, size, offset);
    }
    static int write(sqlite3_file* h, const void* data, int size, sqlite3_int64 offset) {
        return real(h).xWrite(file(h).real, data, size, offset);
    }
    static int fileControl(sqlite3_file* h, int operation, void* argument) {
        return real(h).xFileControl(file(h).real, operation, argument);
    }

private:
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* handle, int flags, int* out) {
        typename Shim::File& opened = file(handle);
        opened.real = reinterpret_cast<sqlite3_file*>(&opened + 1);
        Shim::opening(opened, name, flags);
        const int result = real_->xOpen(real_, name, opened.real, flags, out);
        opened.base.pMethods = opened.real->pMethods ? &methods : nullptr;
        return result;
    }

    static inline sqlite3_vfs vfs_{};
    static inline sqlite3_vfs* real_ = nullptr;
    static const sqlite3_io_methods methods;
};

template <class Shim>
inline const sqlite3_io_methods WrappingVfs<Shim>::methods = {
    3,
    [](sqlite3_file* h) { return real(h).xClose(file(h).real); },
    &Shim::read,
    &Shim::write,
    [](sqlite3_file* h, sqlite3_int64 s) { return real(h).xTruncate(file(h).real, s); },
    [](sqlite3_file* h, int f) { return real(h).xSync(file(h).real, f); },
    [](sqlite3_file* h, sqlite3_int64* s) { return real(h).xFileSize(file(h).real, s); },
    [](sqlite3_file* h, int l) { return real(h).xLock(file(h).real, l); },
    [](sqlite3_file* h, int l) { return real(h).xUnlock(file(h).real, l); },
    [](sqlite3_file* h, int* r) { return real(h).xCheckReservedLock(file(h).real, r); },
    &Shim::fileControl,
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

#include "platform/store/LogWriteBehind.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A large save appends tens of thousands of frames to the log, one page at a time as SQLite's
// page cache spills, and each append's pwrite (the kernel finding and filling fresh pages of a
// growing file) cost as much as the b-tree work of the page. Here runs of appends are copied
// into a buffer and written by a thread of the log file's own, through a descriptor of its
// own, while the saving thread goes on.
//
// Nothing that could see the unwritten bytes runs before they are written: a sync (so a commit
// is as durable as before: SQLite publishes a commit only after syncing the log), a read or an
// overwrite of the pending range, a truncation, a size, a file control and the close all wait
// for the thread first. A write that failed behind is answered by the next of those, which
// fails the transaction as the write itself would have. Reads and overwrites of frames already
// written (a page read back, a frame of the same transaction written again) go straight
// through: the kernel orders them with the thread's writes to other ranges.
//
// Both VFSs (the writer's and the readers') keep the OS error of each file's failed calls: SQLite
// answers a read that failed with EIO as SQLITE_CORRUPT, and the store must not tell a drive or a
// share that stopped answering as damage.
//
// The writer's database file is known by the descriptor SQLite opened, not by its name, which may
// name another file by then; and by what this connection's own last change left in it (its size
// and modification time). Each write looks first: a file changed since by another program (a copy
// over it in place, at any moment of a copy of the log into it) gets nothing more from this
// connection. After each write the file is looked at again: a size other than the write's own,
// or a database header (its first 100 bytes, which name the database's size in pages) other
// than the one this connection last wrote or read there, is another program's change that
// landed in between, however long the thread was held there (a copy's truncation leaves no such
// header; a copy leaves its own). So no change of another program is noted as this connection's
// own. Left unseen is only an overwrite in place keeping the size and the header, landing
// between a write and its look. A look and a write are two steps: a copy landing between them
// still gets that one page (inside the copy, or past its end, making the file longer), and is met
// by the look after it; the store then says the file may hold a page of the library's.

namespace platform {

namespace {

// Where a run is handed to the thread, and how many may wait for it: a few megabytes at most.
constexpr size_t runSize = size_t(1) << 20;
constexpr size_t mostQueued = 4;

class LogWriter {
public:
    explicit LogWriter(int descriptor)
        : descriptor_(descriptor)
        , thread_([this] { run(); }) {}

    ~LogWriter() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
        ::close(descriptor_);
    }

    // An append extends the pending range (or starts one when nothing is pending).
    bool isAppend(sqlite3_int64 offset) const { return offset == end_ || start_ == end_; }
    bool overlapsPending(sqlite3_int64 offset, sqlite3_int64 size) const {
        return offset < end_ && offset + size > std::max(start_, written_.load());
    }

    int append(const void* data, int size, sqlite3_int64 offset) {
        if (start_ == end_) {
            start_ = end_ = offset;
            written_ = offset;
            filling_.offset = offset;
        }
        if (filling_.bytes.empty()) filling_.bytes.reserve(runSize + 65536);
        const auto* bytes = static_cast<const char*>(data);
        filling_.bytes.insert(filling_.bytes.end(), bytes, bytes + size);
        end_ += size;
        if (filling_.bytes.size() < runSize) return SQLITE_OK;
        const int result = handOver(false);
        return result == SQLITE_OK ? result : settle(result);
    }

    // Waits until every pending byte is written; answers the first failure since the last wait.
    int drain() { return start_ == end_ ? SQLITE_OK : settle(SQLITE_OK); }

private:
    struct Run {
        sqlite3_int64 offset = 0;
        std::vector<char> bytes;
    };

    // Waits for every run handed over, so nothing is left pending, not even a failure: once one
    // is answered, SQLite drops the transaction, and the failures of its other runs with it
    // (left over, they would fail the next transaction).
    int settle(int failure) {
        const int result = handOver(true);
        start_ = end_;
        return failure != SQLITE_OK ? failure : result;
    }

    int handOver(bool wait) {
        std::unique_lock lock(mutex_);
        if (!filling_.bytes.empty()) {
            done_.wait(lock, [this] { return queued_.size() < mostQueued; });
            const sqlite3_int64 next = filling_.offset + sqlite3_int64(filling_.bytes.size());
            queued_.push_back(std::move(filling_));
            filling_ = Run{next, {}};
            wake_.notify_one();
        }
        if (wait) done_.wait(lock, [this] { return queued_.empty() && !writing_; });
        return std::exchange(error_, SQLITE_OK);
    }

    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
            if (queued_.empty()) return; // stopping, and everything written
            Run next = std::move(queued_.front());
            queued_.pop_front();
            writing_ = true;
            lock.unlock();
            const int result = write(next);
            lock.lock();
            writing_ = false;
            if (result != SQLITE_OK && error_ == SQLITE_OK) error_ = result;
            written_ = next.offset + sqlite3_int64(next.bytes.size());
            done_.notify_all();
        }
    }

    int write(const Run& run) const {
        size_t done = 0;
        while (done < run.bytes.size()) {
            const ssize_t wrote = ::pwrite(descriptor_, run.bytes.data() + done,
                                           run.bytes.size() - done, off_t(run.offset + done));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0) return errno == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
            done += size_t(wrote);
        }
        return SQLITE_OK;
    }

    const int descriptor_;
    // The saving thread's own: the pending range (appended since the last wait) and the run
    // being filled.
    sqlite3_int64 start_ = 0;
    sqlite3_int64 end_ = 0;
    Run filling_;
    std::atomic<sqlite3_int64> written_ = 0; // where the thread's writes have reached
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Run> queued_;
    bool writing_ = false;
    bool stopping_ = false;
    int error_ = SQLITE_OK;
    std::thread thread_;
};

// A file of the VFS: the default VFS's file after it, the writer of a log file, and the OS error
// of the last of its calls that failed, until taken. A writing connection's database file also
// has SQLite's own descriptor of it (-1 for every other file), its device and inode, and the size,
// modification time and header this connection's last change left (size -1: not known, the next
// look takes the file as it is; the header is read at the first look).
struct File {
    sqlite3_file base;
    sqlite3_file* real;
    LogWriter* writer;
    int osError;
    int descriptor;
    dev_t device;
    ino_t inode;
    off_t size;
    long long modified; // nanoseconds
    char header[100];
    int headerLength; // -1 until read
    bool writtenOver; // by another program: nothing more is written
};

sqlite3_vfs* defaultVfs(sqlite3_vfs* vfs) {
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

File& file(sqlite3_file* handle) {
    return *reinterpret_cast<File*>(handle);
}

const sqlite3_io_methods& real(sqlite3_file* handle) {
    return *file(handle).real->pMethods;
}

// Keeps the OS error of a call of the default VFS that failed: SQLite itself reports a read that
// failed with EIO as a malformed page. A short read is no OS error.
int noted(sqlite3_file* handle, int result) {
    if (result == SQLITE_OK || result == SQLITE_IOERR_SHORT_READ) return result;
    int error = 0;
    if (real(handle).xFileControl(file(handle).real, SQLITE_FCNTL_LAST_ERRNO, &error) ==
            SQLITE_OK &&
        error != 0)
        file(handle).osError = error;
    return result;
}

long long modifiedOf(const struct stat& status) {
    return static_cast<long long>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

void noteAsLeft(File& opened, const struct stat& status) {
    opened.size = status.st_size;
    opened.modified = modifiedOf(status);
}

// The database header as the file holds it now; its length, -1 when it could not be read.
int readHeader(const File& opened, char (&into)[100]) {
    ssize_t got = 0;
    do
        got = ::pread(opened.descriptor, into, sizeof into, 0);
    while (got < 0 && errno == EINTR);
    return int(got);
}

// Before a write of the database file: SQLITE_OK while the file is as this connection's last
// change left it; once it is not, never again. The look is the last step before the write (the
// header, when it must be read, is read first), as a copy landing between the two gets the page.
int lookBeforeWrite(File& opened) {
    if (opened.writtenOver) return SQLITE_IOERR_WRITE;
    if (opened.headerLength < 0) opened.headerLength = readHeader(opened, opened.header);
    struct stat now {};
    if (::fstat(opened.descriptor, &now) != 0) return SQLITE_IOERR_FSTAT;
    if (opened.size < 0)
        noteAsLeft(opened, now);
    else if (now.st_size != opened.size || modifiedOf(now) != opened.modified)
        opened.writtenOver = true;
    return opened.writtenOver ? SQLITE_IOERR_WRITE : SQLITE_OK;
}

// After this connection's own change of the database file, which leaves it `size` bytes long (-1:
// a change that failed part-way, whose size cannot be told): what it left is noted.
int noteAfterWrite(File& opened, off_t size) {
    struct stat now {};
    char header[100];
    const int headerLength = opened.headerLength < 0 ? -1 : readHeader(opened, header);
    if (::fstat(opened.descriptor, &now) != 0 || headerLength < 0) {
        opened.size = -1;
        opened.headerLength = -1;
        return SQLITE_OK;
    }
    if (size >= 0 && (now.st_size != size || headerLength < opened.headerLength ||
                      std::memcmp(header, opened.header, size_t(opened.headerLength)) != 0)) {
        opened.writtenOver = true;
        return SQLITE_IOERR_WRITE;
    }
    noteAsLeft(opened, now);
    std::memcpy(opened.header, header, size_t(headerLength));
    opened.headerLength = headerLength;
    return SQLITE_OK;
}

// What a write of this connection's own leaves in the header: the one noted, with the write's
// bytes in it.
void noteHeaderWritten(File& opened, const void* data, int size, sqlite3_int64 offset) {
    if (opened.headerLength < 0 || offset >= sqlite3_int64(sizeof opened.header)) return;
    const auto end = std::min<sqlite3_int64>(offset + size, sizeof opened.header);
    std::memcpy(opened.header + offset, data, size_t(end - offset));
    opened.headerLength = std::max(opened.headerLength, int(end));
}

// Waits for the writes behind, when the file has them.
int drain(sqlite3_file* handle) {
    return file(handle).writer ? file(handle).writer->drain() : SQLITE_OK;
}

int closeFile(sqlite3_file* handle) {
    File& opened = file(handle);
    const int drained = drain(handle);
    delete opened.writer;
    opened.writer = nullptr;
    const int closed = real(handle).xClose(opened.real);
    return drained != SQLITE_OK ? drained : closed;
}

int readFile(sqlite3_file* handle, void* data, int size, sqlite3_int64 offset) {
    File& opened = file(handle);
    if (opened.writer && opened.writer->overlapsPending(offset, size))
        if (const int result = opened.writer->drain(); result != SQLITE_OK) return result;
    return noted(handle, real(handle).xRead(opened.real, data, size, offset));
}

int writeFile(sqlite3_file* handle, const void* data, int size, sqlite3_int64 offset) {
    File& opened = file(handle);
    if (opened.writer) {
        if (opened.writer->isAppend(offset)) return opened.writer->append(data, size, offset);
        if (opened.writer->overlapsPending(offset, size))
            if (const int result = opened.writer->drain(); result != SQLITE_OK) return result;
    }
    if (opened.descriptor < 0)
        return noted(handle, real(handle).xWrite(opened.real, data, size, offset));
    if (const int look = lookBeforeWrite(opened); look != SQLITE_OK) return look;
    const off_t end = std::max<off_t>(opened.size, offset + size);
    const int result = noted(handle, real(handle).xWrite(opened.real, data, size, offset));
    if (result == SQLITE_OK)
        noteHeaderWritten(opened, data, size, offset);
    else
        opened.headerLength = -1; // read again at the next look
    const int after = noteAfterWrite(opened, result == SQLITE_OK ? end : -1);
    return result != SQLITE_OK ? result : after;
}

// The store sets no chunk size, so SQLite truncates to the very size asked, and its size hints
// change nothing.
int truncateFile(sqlite3_file* handle, sqlite3_int64 size) {
    File& opened = file(handle);
    if (const int result = drain(handle); result != SQLITE_OK) return result;
    if (opened.descriptor < 0) return real(handle).xTruncate(opened.real, size);
    if (const int look = lookBeforeWrite(opened); look != SQLITE_OK) return look;
    const int result = real(handle).xTruncate(opened.real, size);
    opened.headerLength = result == SQLITE_OK && opened.headerLength >= 0
                              ? int(std::min<sqlite3_int64>(opened.headerLength, size))
                              : -1;
    const int after = noteAfterWrite(opened, result == SQLITE_OK ? off_t(size) : -1);
    return result != SQLITE_OK ? result : after;
}

int syncFile(sqlite3_file* handle, int flags) {
    if (const int result = drain(handle); result != SQLITE_OK) return result;
    return noted(handle, real(handle).xSync(file(handle).real, flags));
}

int fileSize(sqlite3_file* handle, sqlite3_int64* size) {
    if (const int result = drain(handle); result != SQLITE_OK) return result;
    return real(handle).xFileSize(file(handle).real, size);
}

int lockFile(sqlite3_file* handle, int lock) {
    return real(handle).xLock(file(handle).real, lock);
}

int unlockFile(sqlite3_file* handle, int lock) {
    return real(handle).xUnlock(file(handle).real, lock);
}

int checkReservedLock(sqlite3_file* handle, int* reserved) {
    return real(handle).xCheckReservedLock(file(handle).real, reserved);
}

int fileControl(sqlite3_file* handle, int operation, void* argument) {
    if (const int result = drain(handle); result != SQLITE_OK) return result;
    return real(handle).xFileControl(file(handle).real, operation, argument);
}

int sectorSize(sqlite3_file* handle) {
    return real(handle).xSectorSize(file(handle).real);
}

int deviceCharacteristics(sqlite3_file* handle) {
    return real(handle).xDeviceCharacteristics(file(handle).real);
}

int shmMap(sqlite3_file* handle, int region, int size, int extend, void volatile** mapped) {
    return real(handle).xShmMap(file(handle).real, region, size, extend, mapped);
}

int shmLock(sqlite3_file* handle, int offset, int count, int flags) {
    return real(handle).xShmLock(file(handle).real, offset, count, flags);
}

void shmBarrier(sqlite3_file* handle) {
    real(handle).xShmBarrier(file(handle).real);
}

int shmUnmap(sqlite3_file* handle, int deleteFlag) {
    return real(handle).xShmUnmap(file(handle).real, deleteFlag);
}

int fetch(sqlite3_file* handle, sqlite3_int64 offset, int size, void** pages) {
    return real(handle).xFetch(file(handle).real, offset, size, pages);
}

int unfetch(sqlite3_file* handle, sqlite3_int64 offset, void* pages) {
    return real(handle).xUnfetch(file(handle).real, offset, pages);
}

// The default VFS's files (unix) are of version 3: every method is there to pass on.
const sqlite3_io_methods methods = {3,
                                    closeFile,
                                    readFile,
                                    writeFile,
                                    truncateFile,
                                    syncFile,
                                    fileSize,
                                    lockFile,
                                    unlockFile,
                                    checkReservedLock,
                                    fileControl,
                                    sectorSize,
                                    deviceCharacteristics,
                                    shmMap,
                                    shmLock,
                                    shmBarrier,
                                    shmUnmap,
                                    fetch,
                                    unfetch};

sqlite3_vfs writerVfs;
sqlite3_vfs readerVfs;

// SQLite's unix VFS looks at each database file it opens (an fstat of its new descriptor, or of
// one it takes up again) before anything is read or written through it: that look, for the file
// a writing connection opens, gives the descriptor and the file it is.
using Fstat = int (*)(int, struct stat*);
Fstat realFstat = nullptr;
thread_local File* opening = nullptr;

int fstatNoting(int descriptor, struct stat* status) {
    const int result = realFstat(descriptor, status);
    if (result == 0 && opening) {
        opening->descriptor = descriptor;
        opening->device = status->st_dev;
        opening->inode = status->st_ino;
        noteAsLeft(*opening, *status);
        opening = nullptr;
    }
    return result;
}

int openFile(sqlite3_vfs* vfs, const char* name, sqlite3_file* handle, int flags, int* outFlags) {
    File& opened = file(handle);
    opened.real = reinterpret_cast<sqlite3_file*>(&opened + 1);
    opened.writer = nullptr;
    opened.osError = 0;
    opened.descriptor = -1;
    opened.headerLength = -1;
    opened.writtenOver = false;
    if (vfs == &writerVfs && (flags & SQLITE_OPEN_MAIN_DB) && realFstat) opening = &opened;
    const int result = defaultVfs(vfs)->xOpen(defaultVfs(vfs), name, opened.real, flags, outFlags);
    opening = nullptr;
    // SQLite closes a file that failed to open only when it has methods.
    opened.base.pMethods = opened.real->pMethods ? &methods : nullptr;
    if (result != SQLITE_OK) return result;
    if (vfs == &writerVfs && (flags & SQLITE_OPEN_WAL) && name) {
        // Without a descriptor of its own the log is written in place, as by the default VFS.
        if (const int descriptor = ::open(name, O_WRONLY | O_CLOEXEC); descriptor >= 0)
            opened.writer = new LogWriter(descriptor);
    }
    return result;
}

void registerOnce() {
    static const bool registered = [] {
        sqlite3_vfs* const defaultOne = sqlite3_vfs_find(nullptr);
        for (auto [vfs, name] :
             {std::pair{&writerVfs, "log-write-behind"}, std::pair{&readerVfs, "store-reads"}}) {
            *vfs = *defaultOne;
            vfs->pAppData = defaultOne;
            vfs->zName = name;
            vfs->szOsFile = int(sizeof(File)) + defaultOne->szOsFile;
            vfs->xOpen = openFile;
            vfs->pNext = nullptr;
            sqlite3_vfs_register(vfs, 0);
        }
        if (sqlite3_vfs* unixVfs = sqlite3_vfs_find("unix"); unixVfs && unixVfs->iVersion >= 3) {
            realFstat = reinterpret_cast<Fstat>(unixVfs->xGetSystemCall(unixVfs, "fstat"));
            if (realFstat)
                unixVfs->xSetSystemCall(unixVfs, "fstat",
                                        reinterpret_cast<sqlite3_syscall_ptr>(fstatNoting));
        }
        return true;
    }();
    (void)registered;
}

} // namespace

const char* logWriteBehindVfs() {
    registerOnce();
    return writerVfs.zName;
}

const char* storeReadsVfs() {
    registerOnce();
    return readerVfs.zName;
}

namespace {
// A writing connection's database file, when its descriptor is known.
File* databaseFile(sqlite3* db) {
    sqlite3_file* handle = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &handle) != SQLITE_OK ||
        !handle || handle->pMethods != &methods || file(handle).descriptor < 0)
        return nullptr;
    return &file(handle);
}
} // namespace

bool isDatabaseFile(sqlite3* db, unsigned long long device, unsigned long long inode) {
    const File* opened = databaseFile(db);
    return opened && opened->device == dev_t(device) && opened->inode == ino_t(inode);
}

bool isWrittenByAnother(sqlite3* db) {
    File* opened = databaseFile(db);
    if (!opened) return false;
    lookBeforeWrite(*opened);
    return opened->writtenOver;
}

int takeTransientOsError(sqlite3* db) {
    int found = 0;
    // The database file and its log (or rollback journal), each as this VFS opened it.
    for (const int pointer : {SQLITE_FCNTL_FILE_POINTER, SQLITE_FCNTL_JOURNAL_POINTER}) {
        sqlite3_file* handle = nullptr;
        if (sqlite3_file_control(db, "main", pointer, &handle) != SQLITE_OK || !handle ||
            handle->pMethods != &methods)
            continue;
        switch (const int error = std::exchange(file(handle).osError, 0)) {
        case EIO:
        case ESTALE:
        case ENOTCONN:
        case ETIMEDOUT:
            found = error;
            break;
        default:
            break;
        }
    }
    return found;
}

} // namespace platform
